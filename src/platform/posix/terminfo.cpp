// The one place that includes <term.h>: its macros stay out of the rest of the program.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/posix/terminal.h"

#include <term.h>

namespace platform {
namespace {

// Where AppendByte puts its bytes: the callback tputs takes has no room for a context argument. It
// is set only while Expand runs tputs, so Expand must not be entered again from within that call.
std::string* gExpanded = nullptr;

int AppendByte(int c) {
  gExpanded->push_back(static_cast<char>(c));
  return c;
}

// tigetstr answers null for a capability the terminal lacks and -1 for a name that is no string
// capability; neither may be read as text.
bool Present(const char* cap) { return cap != nullptr && cap != reinterpret_cast<const char*>(-1); }

// A capability as bytes, its padding worked out by tputs.
std::string Expand(const char* cap) {
  std::string out;
  if (!Present(cap)) return out;
  gExpanded = &out;
  ::tputs(cap, 1, AppendByte);
  gExpanded = nullptr;
  return out;
}

std::string Cap(const char* name) { return Expand(::tigetstr(name)); }

}  // namespace

std::unique_ptr<TermCaps> LoadTerminalCaps() {
  if (!::isatty(1)) return nullptr;
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0) return nullptr;
  int status = 0;
  // With a status pointer given, setupterm returns an error instead of printing a message and
  // ending the process.
  if (::setupterm(nullptr, 1, &status) != 0) return nullptr;
  auto caps = std::make_unique<TermCaps>();
  const char* cup = ::tigetstr("cup");
  if (Present(cup)) {
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int col = 1; col <= Screen::kColumns; ++col) {
        // terminfo counts from 0 and the model from 1: row 2, column 3 is expanded with (1, 2) and
        // kept at index 82 of the 80-column table.
        caps->cup[static_cast<std::size_t>((row - 1) * Screen::kColumns + (col - 1))] =
            Expand(::tiparm(cup, row - 1, col - 1));
      }
    }
    caps->clear = Cap("clear");
    caps->civis = Cap("civis");
    caps->cnorm = Cap("cnorm");
    caps->sgr0 = Cap("sgr0");
    caps->bold = Cap("bold");
    caps->blink = Cap("blink");
    caps->bel = Cap("bel");
    // A missing number comes back negative and counts as no colours.
    caps->colours = std::max(0, ::tigetnum("colors"));
    const char* setaf = ::tigetstr("setaf");
    // 256 colours give 16 entries, 8 to 15 give 8, and fewer leave the colour strings empty.
    int usable = caps->colours >= 16 ? 16 : caps->colours >= 8 ? 8 : 0;
    for (int c = 0; Present(setaf) && c < usable; ++c) {
      caps->setaf[static_cast<std::size_t>(c)] = Expand(::tiparm(setaf, c));
    }
    const char* setab = ::tigetstr("setab");
    for (int c = 0; Present(setab) && usable > 0 && c < 8; ++c) {
      caps->setab[static_cast<std::size_t>(c)] = Expand(::tiparm(setab, c));
    }
  }
  ::del_curterm(cur_term);
  if (!Present(cup) || caps->clear.empty()) return nullptr;
  // The convention: set and not empty, whatever its value.
  const char* noColour = std::getenv("NO_COLOR");
  caps->noColour = noColour && *noColour;
  winsize size{};
  // On failure both sizes stay 0, meaning not known: TooSmallForDisplay then does not object and
  // ShownRows draws all rows.
  if (::ioctl(1, TIOCGWINSZ, &size) == 0) {
    caps->width = size.ws_col;
    caps->height = size.ws_row;
  }
  return caps;
}

}  // namespace platform
