// The 80 x 25 text screen as plain data: code page 437 cells with PC attributes, the
// cursor and the current attribute. Drawing changes only this model; the console decides
// what of it reaches a terminal or a stream.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// A PC text attribute: bits 0-3 foreground, 4-6 background, 7 blink.
inline constexpr std::uint8_t kIntensityBit = 0x08;
inline constexpr std::uint8_t kBlinkBit = 0x80;
inline constexpr std::uint8_t kBackgroundBits = 0x70;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

struct Screen {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  std::array<Cell, kColumns * kRows> cells{};
  int column = 1;  // cursor, 1-based
  int row = 1;
  std::uint8_t attribute = 0x07;  // current attribute

  Cell& At(int col, int r) { return cells[(r - 1) * kColumns + (col - 1)]; }
  const Cell& At(int col, int r) const { return cells[(r - 1) * kColumns + (col - 1)]; }

  // Writes one character at the cursor in the current attribute and advances; past
  // column 80 the cursor goes to the next row, past row 25 the screen scrolls.
  void Put(std::uint8_t ch);
  // Put for every character of a text; true when any cell changed.
  bool PutText(std::string_view cp437);
  // Copies cells with their own attributes from (col, r), cut at the row's end; the
  // cursor and attribute stay. True when any cell changed.
  bool PutCells(int col, int r, std::span<const Cell> from);
  // Moves the cursor on as writing that many characters would, wrapping and scrolling.
  void Advance(std::size_t cells);
  // Moves the cursor to column 1 of the next row, scrolling at the bottom.
  void LineEnd();
  // Moves the cursor; positions outside the screen are clamped to it.
  void MoveTo(int col, int r) {
    column = std::clamp(col, 1, kColumns);
    row = std::clamp(r, 1, kRows);
  }
  // Blanks every cell in the current attribute and homes the cursor.
  void Clear();
  // Shifts every row up by one and blanks the bottom row.
  void Scroll();

  // 0..15 replaces the foreground and clears blink; above 15 sets the low four bits as
  // foreground and sets blink. The background never changes.
  void SetColour(int number) {
    auto fg = static_cast<std::uint8_t>(number & 0x0F);
    std::uint8_t blink = number > 15 ? kBlinkBit : 0;
    attribute = static_cast<std::uint8_t>((attribute & kBackgroundBits) | fg | blink);
  }
  void HighIntensity() { attribute |= kIntensityBit; }
  void LowIntensity() { attribute &= static_cast<std::uint8_t>(~kIntensityBit); }

  // The row's characters (code page 437) without trailing blanks.
  std::string RowText(int r) const;
};

}  // namespace platform
