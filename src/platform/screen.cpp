#include "platform/screen.h"

#include <algorithm>

namespace platform {

void Screen::Put(std::uint8_t ch) {
  At(column, row) = Cell{ch, attribute};
  if (++column > kColumns) LineEnd();
}

void Screen::LineEnd() {
  column = 1;
  if (row == kRows) {
    Scroll();
  } else {
    ++row;
  }
}

void Screen::MoveTo(int col, int r) {
  column = std::clamp(col, 1, kColumns);
  row = std::clamp(r, 1, kRows);
}

void Screen::Clear() {
  cells.fill(Cell{' ', attribute});
  column = 1;
  row = 1;
}

void Screen::Scroll() {
  std::copy(cells.begin() + kColumns, cells.end(), cells.begin());
  std::fill(cells.end() - kColumns, cells.end(), Cell{' ', attribute});
}

void Screen::SetColour(int number) {
  std::uint8_t fg = static_cast<std::uint8_t>(number & 0x0F);
  std::uint8_t blink = number > 15 ? kBlinkBit : 0;
  attribute = static_cast<std::uint8_t>((attribute & kBackgroundBits) | fg | blink);
}

std::string Screen::RowText(int r) const {
  std::string text;
  for (int col = 1; col <= kColumns; ++col) text.push_back(static_cast<char>(At(col, r).ch));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace platform
