#include <cstdio>
#include <cstring>

#include "run/report.h"
#include "run/run.h"

namespace run {

void EndRun(Run& run, int code) {
  if (run.cursorHidden) RestoreCursor(run);
  run.plat.TheConsole().Finish();
  throw RunEnded{code};
}

void FailUnexpected(Run& run, const platform::Error& error) {
  // The display stays as it was; the terminal itself is restored on the way out.
  run.plat.TheConsole().Finish();
  int code = error.code != 0 ? error.code : 1;
  std::fprintf(stderr, "Tolvane: error %d (%s) %s %s\n", code, std::strerror(code),
               error.operation.c_str(), error.path.c_str());
  std::fflush(stderr);
  throw RunEnded{code & 0xFF};
}

void FailUnexpected(Run& run) {
  platform::Error error = run.plat.LastError();
  FailUnexpected(run, error);
}

}  // namespace run
