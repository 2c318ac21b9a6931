// Byte-range locks as another night or the BBS's writers take them: open-file-description
// write locks, probed and held from the test's own process.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace testing_support {

// True when some other open file holds a lock that a write lock on `length` bytes at
// `offset` (0: to the end) of `path` would meet.
bool SomeoneLocks(const std::filesystem::path& path, off_t offset, off_t length);

// Takes that write lock on a descriptor of its own and returns the descriptor (close it
// to let go), or -1 with errno set when the file cannot be opened or the lock is taken.
int HoldLock(const std::filesystem::path& path, off_t offset, off_t length);

}  // namespace testing_support
