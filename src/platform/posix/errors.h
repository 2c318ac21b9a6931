// The kinds of failure of the POSIX host, told from errno.
#pragma once

#include "platform/platform.h"

namespace platform::posix {

// The kind an errno stands for when nothing but the number is known.
ErrorKind KindOfErrno(int code);
// The error of an operation with that errno, its kind told from the number.
Error ErrnoError(int code, std::string operation, std::string path);

}  // namespace platform::posix
