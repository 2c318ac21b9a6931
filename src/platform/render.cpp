#include "platform/render.h"

#include <algorithm>

#include "platform/console.h"

namespace platform {
namespace {

constexpr std::uint8_t kForegroundBits = 0x0F;

std::uint8_t BackgroundOf(int rendition) { return static_cast<std::uint8_t>(rendition & kBackgroundBits); }

// A blank shows only its background, and that only when backgrounds are drawn.
bool LooksSame(const Cell& a, const Cell& b, const Style& style) {
  if (a.ch != b.ch) return false;
  if (a.ch == ' ') return style.mode != ColourMode::kFull || BackgroundOf(a.attribute) == BackgroundOf(b.attribute);
  return RenditionOf(a.attribute, style) == RenditionOf(b.attribute, style);
}

// Whether writing `cell` in the terminal's present rendition shows it as wanted.
bool Fits(const Cell& cell, int rendition, const Style& style) {
  if (cell.ch != ' ') return RenditionOf(cell.attribute, style) == rendition;
  return style.mode != ColourMode::kFull ||
         (rendition >= 0 && BackgroundOf(rendition) == BackgroundOf(cell.attribute));
}

// The cells between the terminal's cursor and `column`, when writing them again looks
// the same and costs fewer bytes than moving the cursor; empty otherwise.
std::string GapBytes(const Screen& wanted, int column, int row, const Style& style, const TermCaps& caps,
                     const TermState& state) {
  std::string out;
  if (state.row != row || state.column < 1 || state.column >= column) return out;
  std::size_t limit = CursorTo(caps, column, row).size();
  for (int c = state.column; c < column; ++c) {
    const Cell& cell = wanted.At(c, row);
    if (!Fits(cell, state.rendition, style)) return {};
    out += Cp437ToUtf8(cell.ch);
    if (out.size() >= limit) return {};
  }
  return out;
}

// The foreground of a colour rendition: bright colours are the base ones in bold where
// the terminal has eight.
void AppendForeground(std::string& out, std::uint8_t attribute, const TermCaps& caps) {
  bool bright = (attribute & kIntensityBit) != 0;
  auto ansi = static_cast<std::size_t>(AnsiColourOf(attribute & 0x07));
  if (bright && caps.colours >= 16 && !caps.setaf[ansi + 8].empty()) {
    out += caps.setaf[ansi + 8];
    return;
  }
  if (bright) out += caps.bold;
  out += caps.setaf[ansi];
}

}  // namespace

int RenditionOf(std::uint8_t attribute, const Style& style) {
  switch (style.mode) {
    case ColourMode::kFull:
      return attribute;
    case ColourMode::kIntensity:
      // The start-up attribute is the default rendition even when it is a bright one.
      return (attribute & kIntensityBit) != 0 &&
             (attribute & kForegroundBits) != (style.normal & kForegroundBits);
    case ColourMode::kForeground:
      break;
  }
  return attribute & (kForegroundBits | kBlinkBit);
}

int AnsiColourOf(int pcColour) {
  int base = ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
  return base | (pcColour & 8);
}

std::string RenditionBytes(std::uint8_t attribute, const Style& style, const TermCaps& caps) {
  // Start from the default each time: the terminal then holds exactly what is asked.
  std::string out = caps.sgr0;
  switch (style.mode) {
    case ColourMode::kIntensity:
      if (RenditionOf(attribute, style) != 0) out += caps.bold;
      return out;
    case ColourMode::kForeground:
      if (RenditionOf(attribute, style) == RenditionOf(style.normal, style)) return out;
      AppendForeground(out, attribute, caps);
      break;
    case ColourMode::kFull:
      AppendForeground(out, attribute, caps);
      out += caps.setab[static_cast<std::size_t>(AnsiColourOf(BackgroundOf(attribute) >> 4))];
      break;
  }
  if (attribute & kBlinkBit) out += caps.blink;
  return out;
}

std::string_view CursorTo(const TermCaps& caps, int column, int row) {
  return caps.cup[static_cast<std::size_t>((row - 1) * Screen::kColumns + (column - 1))];
}

int ShownRows(const TermCaps& caps) { return caps.height > 0 ? std::min(caps.height, Screen::kRows) : Screen::kRows; }

std::string RenderChanges(const Screen* shown, const Screen& wanted, const Style& style,
                          const TermCaps& caps, TermState& state) {
  std::string out;
  const int rows = ShownRows(caps);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const Cell& want = wanted.At(column, row);
      if (shown && LooksSame(shown->At(column, row), want, style)) continue;
      if (state.column != column || state.row != row) {
        std::string gap = GapBytes(wanted, column, row, style, caps, state);
        out += gap.empty() ? CursorTo(caps, column, row) : gap;
      }
      if (!Fits(want, state.rendition, style)) {
        out += RenditionBytes(want.attribute, style, caps);
        state.rendition = RenditionOf(want.attribute, style);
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
