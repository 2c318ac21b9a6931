/*
 * Maps errno to ErrorKind and back. ErrnoError starts from a number the system gave, ErrorOf from
 * a kind the program found itself. The two are no exact inverses, as several kinds share a number.
 */
#include "platform/posix/errors.h"

#include <cerrno>
#include <utility>

namespace platform {
namespace posix {

ErrorKind KindOfErrno(int code) {
  switch (code) {
    case ENOENT: return ErrorKind::kNotFound;
    case EEXIST: return ErrorKind::kExists;
    case ENOSPC: case EDQUOT: return ErrorKind::kNoSpace;
    // EACCES is not taken for a held lock here, since opens fail with it too; PosixFiles::TryLock,
    // which knows it was locking, sets that kind itself.
    case EAGAIN: return ErrorKind::kHeldByAnother;
    case EACCES: case EPERM: return ErrorKind::kDenied;
    case EROFS: return ErrorKind::kReadOnlyMedium;
    case EFBIG: return ErrorKind::kTooLarge;
    case ENOMEM: return ErrorKind::kNoMemory;
    default: return ErrorKind::kOther;
  }
}

Error ErrnoError(int code, std::string operation, std::string path) {
  Error error{code, std::move(operation), std::move(path)};
  error.kind = KindOfErrno(code);
  return error;
}

}  // namespace posix

Error ErrorOf(ErrorKind kind, std::string operation, std::string path) {
  int code = EIO;
  switch (kind) {
    case ErrorKind::kOther: case ErrorKind::kCutShort: code = EIO; break;
    case ErrorKind::kNotFound: code = ENOENT; break;
    case ErrorKind::kExists: code = EEXIST; break;
    case ErrorKind::kNoSpace: code = ENOSPC; break;
    case ErrorKind::kHeldByAnother: code = EAGAIN; break;
    // One of the numbers PosixFiles::Link also reads as kNoLinks.
    case ErrorKind::kNoLinks: code = EXDEV; break;
    case ErrorKind::kDenied: case ErrorKind::kReadOnly: code = EACCES; break;
    case ErrorKind::kReadOnlyMedium: code = EROFS; break;
    case ErrorKind::kNotRegular: code = EINVAL; break;
    case ErrorKind::kGroupNotKept: code = EPERM; break;
    case ErrorKind::kTooLarge: code = EFBIG; break;
    case ErrorKind::kNoMemory: code = ENOMEM; break;
  }
  Error error{code, std::move(operation), std::move(path)};
  // Set from the argument, not through KindOfErrno: kReadOnly would go out as EACCES and come back
  // as kDenied.
  error.kind = kind;
  return error;
}

}  // namespace platform
