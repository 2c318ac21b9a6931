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
  std::array<std::string, Screen::kColumns * Screen::kRows> cup;  // by (row-1)*80+(col-1)
  int colours = 8;  // below 16, the bright colours are the base ones in bold
};

// What the renderer believes the terminal has; 0 and -1 mean "not known".
struct TermState {
  int column = 0;
  int row = 0;
  int rendition = -1;  // the attribute's foreground and blink bits, see RenditionOf
};

// The part of a PC attribute a terminal shows: foreground and blink, never background.
int RenditionOf(std::uint8_t attribute);

// The ANSI colour of a PC foreground 0..15 (PC 1 blue is ANSI 4, PC 4 red is ANSI 1).
int AnsiColourOf(int pcColour);

// The bytes that set the rendition of `attribute`; the normal attribute is sgr0 alone.
std::string RenditionBytes(std::uint8_t attribute, std::uint8_t normal, const TermCaps& caps);

// The bytes that move the cursor to (column, row), counted from 1.
std::string_view CursorTo(const TermCaps& caps, int column, int row);

// The bytes that turn the terminal's `shown` screen into `wanted`, skipping cells that
// already match, and leave the cursor at wanted's cursor; `state` follows the bytes.
std::string RenderChanges(const Screen& shown, const Screen& wanted, std::uint8_t normal,
                          const TermCaps& caps, TermState& state);

}  // namespace platform
