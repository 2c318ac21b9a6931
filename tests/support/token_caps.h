// Terminal capabilities as readable tokens, so that the bytes a console sends show what
// each control does: "<clear>", "<sgr0>", "<af12>", "<col,row>" for a cursor move.
#pragma once

#include <string>

#include "platform/render.h"
#include "platform/screen.h"

namespace testing_support {

inline platform::TermCaps TokenCaps() {
  platform::TermCaps caps;
  caps.clear = "<clear>";
  caps.civis = "<civis>";
  caps.cnorm = "<cnorm>";
  caps.sgr0 = "<sgr0>";
  caps.bold = "<bold>";
  caps.blink = "<blink>";
  caps.colours = 16;
  for (int c = 0; c < 16; ++c) caps.setaf[c] = "<af" + std::to_string(c) + ">";
  for (int i = 0; i < platform::Screen::kColumns * platform::Screen::kRows; ++i)
    caps.cup[i] = "<" + std::to_string(i % 80 + 1) + "," + std::to_string(i / 80 + 1) + ">";
  return caps;
}

}  // namespace testing_support
