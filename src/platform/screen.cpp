/*
 * Keeps the 80 x 25 cell model current as text arrives. Put, PutText and Advance hand over to
 * LineEnd as soon as the column passes 80, so a cursor that starts on a real cell is on one again
 * when they return. LineEnd steps down a row, or calls Scroll on the last one.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace platform {

void Screen::Put(std::uint8_t ch) {
  At(column, row) = Cell{ch, attribute};
  if (++column > kColumns) LineEnd();
}

bool Screen::PutText(std::string_view cp437) {
  bool changed = false;
  // From column 78 a text of 5 gives n = 3, column 81 and a LineEnd, then n = 2 from column 1.
  while (!cp437.empty()) {
    // The run that fits on the cursor's row, cell by cell without a call per character.
    std::size_t n = std::min<std::size_t>(cp437.size(), static_cast<std::size_t>(kColumns - column + 1));
    // Cells are two plain bytes, character then attribute: built, compared and copied
    // as memory.
    static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>);
    std::uint8_t wanted[kColumns * 2];
    for (std::size_t i = 0; i < n; ++i) {
      wanted[2 * i] = static_cast<std::uint8_t>(cp437[i]);
      wanted[2 * i + 1] = attribute;
    }
    Cell* cell = &At(column, row);
    // Once one run has differed, later runs skip the comparison but are still copied.
    changed = changed || std::memcmp(cell, wanted, n * 2) != 0;
    std::memcpy(cell, wanted, n * 2);
    cp437.remove_prefix(n);
    column += static_cast<int>(n);
    if (column > kColumns) LineEnd();
  }
  return changed;
}

bool Screen::PutCells(int col, int r, std::span<const Cell> from) {
  col = std::clamp(col, 1, kColumns);
  r = std::clamp(r, 1, kRows);
  std::size_t n = std::min<std::size_t>(from.size(), static_cast<std::size_t>(kColumns - col + 1));
  Cell* to = &At(col, r);
  // An empty span leaves here before its data pointer, which may be null, is used.
  if (n == 0 || std::memcmp(to, from.data(), n * sizeof(Cell)) == 0) return false;
  std::memcpy(to, from.data(), n * sizeof(Cell));
  return true;
}

void Screen::Advance(std::size_t cells) {
  while (cells > 0) {
    std::size_t n = std::min<std::size_t>(cells, static_cast<std::size_t>(kColumns - column + 1));
    column += static_cast<int>(n);
    cells -= n;
    if (column > kColumns) LineEnd();
  }
}

void Screen::LineEnd() {
  column = 1;
  if (row == kRows) {
    Scroll();
  } else {
    ++row;
  }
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

std::string Screen::RowText(int r) const {
  std::string text;
  for (int col = 1; col <= kColumns; ++col) text.push_back(static_cast<char>(At(col, r).ch));
  // A blank row finds npos, and npos + 1 wraps to 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace platform
