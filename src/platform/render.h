// Terminal capabilities and the pure renderer from the screen a terminal shows to the
// screen wanted. Filled from terminfo by the POSIX layer; tests build it from literals.
#pragma once

#include <array>
#include <string>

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
  std::array<std::string, 16> setaf;                           // by ANSI colour number
  std::array<std::string, Screen::kColumns * Screen::kRows> cup;  // by (row-1)*80+(col-1)
  int colours = 8;
};

}  // namespace platform
