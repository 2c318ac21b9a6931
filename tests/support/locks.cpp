/*
 * Builds a write-lock request and applies it to a freshly opened descriptor, either to ask who is
 * in the way or to take the lock and keep it.
 */
#include "support/locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace testing_support {

namespace {

struct flock WriteLock(off_t offset, off_t length) {
  // The empty braces zero l_pid, which open-file-description lock calls require.
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = offset;
  l.l_len = length;
  return l;
}

}  // namespace

bool SomeoneLocks(const std::filesystem::path& path, off_t offset, off_t length) {
  int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  struct flock l = WriteLock(offset, length);
  // F_OFD_GETLK overwrites l with a conflicting lock, or sets F_UNLCK when there is none.
  bool held = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

int HoldLock(const std::filesystem::path& path, off_t offset, off_t length) {
  int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return -1;
  struct flock l = WriteLock(offset, length);
  if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
    // close may change errno.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

}  // namespace testing_support
