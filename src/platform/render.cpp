#include "platform/render.h"

#include "platform/console.h"

namespace platform {
namespace {

// A blank shows the same whatever its foreground: the background is never set.
bool LooksSame(const Cell& a, const Cell& b) {
  if (a.ch != b.ch) return false;
  return a.ch == ' ' || RenditionOf(a.attribute) == RenditionOf(b.attribute);
}

// The cells between the terminal's cursor and `column`, when writing them again looks
// the same and costs fewer bytes than moving the cursor; empty otherwise.
std::string GapBytes(const Screen& wanted, int column, int row, const TermCaps& caps, const TermState& state) {
  std::string out;
  if (state.row != row || state.column < 1 || state.column >= column) return out;
  std::size_t limit = CursorTo(caps, column, row).size();
  for (int c = state.column; c < column; ++c) {
    const Cell& cell = wanted.At(c, row);
    if (cell.ch != ' ' && RenditionOf(cell.attribute) != state.rendition) return {};
    out += Cp437ToUtf8(cell.ch);
    if (out.size() >= limit) return {};
  }
  return out;
}

}  // namespace

int RenditionOf(std::uint8_t attribute) { return attribute & (0x0F | kBlinkBit); }

int AnsiColourOf(int pcColour) {
  int base = ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
  return base | (pcColour & 8);
}

std::string RenditionBytes(std::uint8_t attribute, std::uint8_t normal, const TermCaps& caps) {
  // Start from the default each time: the terminal then holds exactly what is asked.
  std::string out = caps.sgr0;
  if (RenditionOf(attribute) == RenditionOf(normal)) return out;
  bool bright = (attribute & kIntensityBit) != 0;
  auto ansi = static_cast<std::size_t>(AnsiColourOf(attribute & 0x07));
  if (bright && caps.colours >= 16 && !caps.setaf[ansi + 8].empty()) {
    out += caps.setaf[ansi + 8];
  } else {
    // Eight colours (or none): high intensity is the base colour in bold.
    if (bright) out += caps.bold;
    out += caps.setaf[ansi];
  }
  if (attribute & kBlinkBit) out += caps.blink;
  return out;
}

std::string_view CursorTo(const TermCaps& caps, int column, int row) {
  return caps.cup[static_cast<std::size_t>((row - 1) * Screen::kColumns + (column - 1))];
}

std::string RenderChanges(const Screen& shown, const Screen& wanted, std::uint8_t normal,
                          const TermCaps& caps, TermState& state) {
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const Cell& want = wanted.At(column, row);
      if (LooksSame(shown.At(column, row), want)) continue;
      if (state.column != column || state.row != row) {
        std::string gap = GapBytes(wanted, column, row, caps, state);
        out += gap.empty() ? CursorTo(caps, column, row) : gap;
      }
      int rendition = RenditionOf(want.attribute);
      if (state.rendition != rendition && want.ch != ' ') {
        out += RenditionBytes(want.attribute, normal, caps);
        state.rendition = rendition;
      }
      out += Cp437ToUtf8(want.ch);
      // After the last column the terminal's cursor is at the margin, wherever it wraps.
      state.column = column < Screen::kColumns ? column + 1 : 0;
      state.row = column < Screen::kColumns ? row : 0;
    }
  }
  if (state.column != wanted.column || state.row != wanted.row) {
    out += CursorTo(caps, wanted.column, wanted.row);
    state.column = wanted.column;
    state.row = wanted.row;
  }
  return out;
}

}  // namespace platform
