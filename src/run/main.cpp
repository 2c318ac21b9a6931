// The process entry: start the platform, run the night, end with its exit code.
#include <cerrno>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/posix/platform.h"
#include "run/run.h"
#include "run/run_program.h"

int main(int argc, char** argv) {
  std::unique_ptr<platform::Platform> plat = platform::StartPosixPlatform();
  run::Run night(*plat);
  night.plat.TheConsole().SetFailureHandler([&night](int error) {
    run::FailUnexpected(night, platform::Error{error, "writing", "the console"});
  });
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = 0;
  try {
    try {
      run::RunProgram(night, args);
    } catch (const std::bad_alloc&) {
      run::FailUnexpected(night, platform::Error{ENOMEM, "allocating", "memory"});
    }
  } catch (const run::RunEnded& ended) {
    code = ended.code;
  }
  plat.reset();  // restores the terminal
  return code;
}
