// Text at the Windows API's edge: UTF-8 inside the program, UTF-16 at every call, and a
// Windows system error code as the program's Error (the code, its kind and its text).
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

// The kind of failure a Windows error code stands for: not found for a missing file or
// directory, denied for a refusal or a sharing violation, held by another for a lock,
// no links where the volume gives a file no second name, ...
ErrorKind KindOf(unsigned long code);

// The Error for a failed call: the Windows code, its kind and its text, the operation
// and the path.
Error WindowsError(unsigned long code, std::string operation, std::string path);

}  // namespace platform
