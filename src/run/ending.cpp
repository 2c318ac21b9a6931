#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "run/report.h"
#include "run/run.h"

namespace run {
namespace {

// A path may come from CONFIG.RA: its control characters (C0, DEL and C1 in UTF-8) are
// shown as "?" so that none reaches the terminal and the message stays one line.
std::string Printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto ch = static_cast<unsigned char>(text[i]);
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    bool c1 = ch == 0xC2 && next >= 0x80 && next <= 0x9F;
    if (c1) ++i;
    out += ch < 0x20 || ch == 0x7F || c1 ? '?' : static_cast<char>(ch);
  }
  return out;
}

}  // namespace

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
               error.operation.c_str(), Printable(error.path).c_str());
  std::fflush(stderr);
  throw RunEnded{code & 0xFF};
}

void FailUnexpected(Run& run) {
  platform::Error error = run.plat.LastError();
  FailUnexpected(run, error);
}

}  // namespace run
