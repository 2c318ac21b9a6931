// The process entry: start the platform, run the night, end with its exit code.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/host.h"
#include "run/night.h"

int main(int argc, char** argv) {
  std::unique_ptr<platform::Platform> plat = platform::StartHostPlatform();
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = 0;
  try {
    code = run::RunProgram(*plat, args);
  } catch (const std::bad_alloc&) {
    code = run::ReportFailure(*plat, platform::ErrorOf(platform::ErrorKind::kNoMemory, "allocating", "memory"));
  }
  plat.reset();  // restores the terminal
  return code;
}
