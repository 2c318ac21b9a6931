/*
 * Checks error lines and sleeping on a POSIX system. The first test sends the platform's standard
 * error through a pipe from a forked child, and the parent compares the bytes and the exit status;
 * the second times SleepMilliseconds directly.
 */
#include "platform/posix/platform.h"

#include "platform/posix/clock.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace platform {
namespace {

// The platform starts its console, so it runs in a child with the streams redirected.
TEST(PosixPlatform, AnErrorLineGoesToStandardErrorWithItsLineEnd) {
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  pid_t child = ::fork();
  if (child == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err[1], 2);
    std::unique_ptr<Platform> plat = StartPosixPlatform();
    bool ok = plat->WriteErrorLine("Tolvane: one") && plat->WriteErrorLine("");
    // Destroyed by hand because _exit runs no destructors.
    plat.reset();
    ::_exit(ok ? 0 : 1);
  }
  ::close(err[1]);
  std::string text;
  char buf[256];
  // Ends when read returns 0, which needs every write end closed: the parent's before this loop,
  // the child's when it exits.
  for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(err[0]);
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text, "Tolvane: one\n\n");
}

// What the platform's Sleep does, without starting a console.
TEST(PosixPlatform, SleepWaitsTheMilliseconds) {
  auto start = std::chrono::steady_clock::now();
  SleepMilliseconds(0);
  SleepMilliseconds(-5);
  // Zero and negative waits must return promptly.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  SleepMilliseconds(40);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(40));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
}

}  // namespace
}  // namespace platform
