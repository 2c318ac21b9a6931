// Terminal capabilities and the pure renderer from the screen a terminal shows to the
// screen wanted. Filled from terminfo by the POSIX layer; tests build it from literals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform {

struct TermCaps {
  std::string clear;   // clear screen, cursor home
  std::string civis;   // cursor invisible
  std::string cnorm;   // cursor normal
  std::string sgr0;    // default rendition
  std::string bold;
  std::string blink;
  std::string bel;
  std::array<std::string, 16> setaf;                              // by ANSI colour number
  std::array<std::string, 8> setab;                               // by ANSI colour number
  std::array<std::string, Screen::kColumns * Screen::kRows> cup;  // by (row-1)*80+(col-1)
  int colours = 8;  // below 16, the bright colours are the base ones in bold
  bool noColour = false;  // the operator asked for no colour (NO_COLOR): intensity alone
  int width = 0;   // the terminal's columns and rows; 0 when it does not say
  int height = 0;
};

// How PC attributes reach the terminal.
enum class ColourMode {
  kForeground,  // foreground and blink on the terminal's own background (streamed text)
  kFull,        // foreground, background and blink on every cell, blanks included
  kIntensity,   // no colour: high intensity is bold, everything else the default rendition
};

struct Style {
  ColourMode mode = ColourMode::kForeground;
  std::uint8_t normal = 0x07;  // the start-up attribute
};

// What the renderer believes the terminal has; 0 and -1 mean "not known".
struct TermState {
  int column = 0;
  int row = 0;
  int rendition = -1;  // see RenditionOf
};

// The part of a PC attribute the terminal shows in the style: cells whose values are
// equal look the same. Under kForeground and kIntensity the normal attribute gives the
// value of the default rendition.
int RenditionOf(std::uint8_t attribute, const Style& style);

// The ANSI colour of a PC colour 0..15 (PC 1 blue is ANSI 4, PC 4 red is ANSI 1).
int AnsiColourOf(int pcColour);

// The bytes that set the rendition of `attribute`, always from sgr0; under kForeground
// and kIntensity the normal attribute is sgr0 alone.
std::string RenditionBytes(std::uint8_t attribute, const Style& style, const TermCaps& caps);

// The bytes that move the cursor to (column, row), counted from 1.
std::string_view CursorTo(const TermCaps& caps, int column, int row);

// The rows of the model the terminal can show: its height, at most the model's.
int ShownRows(const TermCaps& caps);

// The bytes that turn the terminal's `shown` screen into `wanted`, skipping cells that
// already match, and leave the cursor at wanted's cursor; `state` follows the bytes.
// With shown null the terminal was just cleared to its own background: every cell is
// drawn. Rows below the terminal's last are left out.
std::string RenderChanges(const Screen* shown, const Screen& wanted, const Style& style,
                          const TermCaps& caps, TermState& state);

}  // namespace platform
