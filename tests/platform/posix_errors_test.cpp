// The kinds of failure the code above the platform asks about, told from errno.
#include "platform/posix/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform {
namespace {

TEST(PosixErrors, EachKindHasItsNumberAndTheNumberItsKind) {
  struct Case {
    int code;
    ErrorKind kind;
  } cases[] = {{ENOENT, ErrorKind::kNotFound}, {EEXIST, ErrorKind::kExists},       {ENOSPC, ErrorKind::kNoSpace},
               {EDQUOT, ErrorKind::kNoSpace},  {EAGAIN, ErrorKind::kHeldByAnother}, {EACCES, ErrorKind::kDenied},
               {EPERM, ErrorKind::kDenied},    {EROFS, ErrorKind::kReadOnlyMedium}, {EFBIG, ErrorKind::kTooLarge},
               {ENOMEM, ErrorKind::kNoMemory}, {EIO, ErrorKind::kOther},            {EXDEV, ErrorKind::kOther}};
  for (const Case& c : cases) {
    const Error error = posix::ErrnoError(c.code, "writing", "/srv/bbs/x");
    EXPECT_EQ(error.kind, c.kind) << c.code;
    EXPECT_EQ(error.code, c.code);
  }
  // A failure the program finds itself carries the number the host has for its kind.
  struct Made {
    ErrorKind kind;
    int code;
  } made[] = {{ErrorKind::kNotFound, ENOENT}, {ErrorKind::kExists, EEXIST},  {ErrorKind::kNoSpace, ENOSPC},
              {ErrorKind::kCutShort, EIO},    {ErrorKind::kTooLarge, EFBIG}, {ErrorKind::kNoMemory, ENOMEM},
              {ErrorKind::kReadOnlyMedium, EROFS}};
  for (const Made& m : made) {
    const Error error = ErrorOf(m.kind, "reading", "C:\\RA\\Tolvanew.tpl");
    EXPECT_EQ(error.code, m.code);
    EXPECT_TRUE(error.Is(m.kind));
    EXPECT_EQ(error.operation, "reading");
    EXPECT_EQ(error.path, "C:\\RA\\Tolvanew.tpl");
  }
}

}  // namespace
}  // namespace platform
