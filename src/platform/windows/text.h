// Text at the Windows API's edge: UTF-8 inside the program, UTF-16 at every call, and a
// Windows system error code as the program's Error (its errno of the same meaning, the
// code itself and its text).
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// Codes and classes of the Windows API that mingw-w64's headers do not all name yet.
inline constexpr unsigned long kErrorStoppedOnSymlink = 681;     // ERROR_STOPPED_ON_SYMLINK
inline constexpr unsigned long kErrorDiskQuotaExceeded = 1295;   // ERROR_DISK_QUOTA_EXCEEDED
inline constexpr int kFileDispositionInfoEx = 21;                // FileDispositionInfoEx

std::wstring Widened(std::string_view utf8);
std::string Narrowed(std::wstring_view utf16);

// The system's text for a Windows error code, on one line without its final stop.
std::string SystemErrorText(unsigned long code);

// The errno the program tests for a Windows error code: ENOENT for a missing file or
// directory, EACCES for a refusal or a sharing violation, EAGAIN for a lock held
// elsewhere, EEXIST, ENOSPC, EXDEV and EOPNOTSUPP where links cannot be made, EIO else.
int ErrnoOf(unsigned long code);

// The Error for a failed call with the Windows code, the operation and the path.
Error WindowsError(unsigned long code, std::string operation, std::string path);

}  // namespace platform
