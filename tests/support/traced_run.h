// Running the built program under strace: a night killed, signalled or held at one of
// its system calls, a run with a time limit, and a run in the background while the
// test acts on its files.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace testing_support {

inline constexpr const char* kStrace = "/usr/bin/strace";

// Why tracing cannot run here: `missing` when strace is not installed (a fault of the
// machine: the test fails naming the package), `notPermitted` when ptrace is refused
// (a container without the capability: the test skips).
struct StraceProblem {
  bool missing = false;
  bool notPermitted = false;
  std::string text;
};
std::optional<StraceProblem> CheckStrace();

// libfaketime's preload library, or "" when faketime is not installed.
std::string FaketimeLibrary();

// Skips the running test (GoogleTest) where faketime is not installed.
#define REQUIRE_FAKETIME()                                                                   \
  do {                                                                                       \
    if (testing_support::FaketimeLibrary().empty())                                          \
      GTEST_SKIP() << "faketime is not installed (Debian package faketime)";                 \
  } while (0)

// The environment of a run whose clock stands still at `when` ("YYYY-MM-DD HH:MM:SS" in
// UTC): libfaketime preloaded straight into the binary (the faketime wrapper keeps a
// semaphore per process id in /dev/shm, and one left by a killed run breaks a later run),
// file times kept as on the disk (NO_FAKE_STAT), and a sanitized build let run with the
// library loaded before its runtime.
std::map<std::string, std::string> FrozenClockEnv(const std::string& when);

// One system call of a trace taken with `strace -y`: its name, its place among the
// calls of that name (1-based, as strace's `when=` counts them) and the whole line.
struct TracedCall {
  std::string name;
  int nth = 0;
  std::string line;
};
std::vector<TracedCall> ReadTrace(const std::filesystem::path& traceFile);

// True when the call can change a file under `dir`: a write, truncation, sync, rename,
// link, removal, mode, owner or time change of a path or descriptor there, or an open
// there that can create or write.
bool ChangesFileUnder(const TracedCall& call, const std::string& dir);

// Runs like RunProcess, but ends the process group with SIGKILL after `seconds`;
// `timedOut` tells whether that happened.
ProcessResult RunProcessFor(const std::string& binary, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env, double seconds,
                            bool& timedOut);

// A program running in the background, its output going to files in `outputDir`.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::string& binary, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env,
                    const std::filesystem::path& outputDir, const std::string& tag);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  // Waits up to `seconds` for the end (then kills it, and exitCode stays -1).
  ProcessResult Wait(double seconds = 60);

 private:
  pid_t pid_ = -1;
  std::filesystem::path out_, err_;
};

// Waits up to `seconds` for a trace being written to `file` (with -o) to show that the
// traced program entered its `nth` call named `name`; true when it did.
bool WaitForCalls(const std::filesystem::path& file, const std::string& name, int nth, double seconds);

}  // namespace testing_support
