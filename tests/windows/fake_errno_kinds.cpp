// The fake platform numbers its failures with errno, as the POSIX host does, and asks
// the POSIX host's table for their kinds: the Windows build of the unit tests takes that
// table alone, the Windows host giving ErrorOf its own numbers.
#include <cerrno>
#ifndef EDQUOT
#define EDQUOT 122  // Linux's number: mingw's errno has no quota
#endif
#define ErrorOf PosixErrorOfNotLinked
#include "platform/posix/errors.cpp"
#undef ErrorOf
