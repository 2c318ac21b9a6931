// The fields of the status display as their cells stand, so that drawing can wait for the
// console's next update and still leave exactly the cells that writing at once would.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/console.h"

namespace output {

// The widest field: the status line from column 41 to the end of row 2.
inline constexpr std::size_t kFieldRoom = 40;
inline constexpr std::size_t kFlagsTextLength = 40;
inline constexpr std::string_view kRatioTail = "%   ";

// The box and the figures are redrawn for every record of a large file: their texts are
// built in place, without allocating.
class Text {
 public:
  Text& Add(std::string_view s) {
    std::size_t n = std::min(s.size(), sizeof buffer_ - size_);
    std::memcpy(buffer_ + size_, s.data(), n);
    size_ += n;
    return *this;
  }
  Text& Add(std::int64_t number) {
    auto result = std::to_chars(buffer_ + size_, buffer_ + sizeof buffer_, number);
    size_ = static_cast<std::size_t>(result.ptr - buffer_);
    return *this;
  }
  Text& PadTo(std::size_t length) {
    while (size_ < length && size_ < sizeof buffer_) buffer_[size_++] = ' ';
    return *this;
  }
  std::string_view View() const { return {buffer_, size_}; }

 private:
  char buffer_[96];
  std::size_t size_ = 0;
};

// A / B rounded to the nearest whole number, halves away from zero; 0 when B is 0.
std::int64_t Ratio(std::int64_t a, std::int64_t b);

// The ratio and "%   "; B of 0 gives "0%   ".
inline Text AddRatio(Text text, std::int64_t a, std::int64_t b) {
  return text.Add(Ratio(a, b)).Add(kRatioTail);
}

// The length of the number written in decimal, without writing it.
std::size_t DecimalLength(std::int64_t number);

// The 40 characters of the four flag groups, X for a raised bit, "-" for a clear one.
void FillFlagsText(const std::array<std::uint8_t, 4>& flags, char* out);

// One field of the display (a figure, or a part of the box) as its cells stand, for
// drawing that waits until the console next shows the screen. No field is blanked before
// it is written, so a shorter text leaves the tail of a longer one before it: the cells
// keep that tail. The latest text stays unformatted until it is drawn or a shorter one
// comes, so a figure that changes with every record costs a few comparisons.
class Field {
 public:
  // A figure: a number and a fixed tail ("k", "%   ", seven blanks).
  void PlaceNumber(int column, int row, std::string_view tail) {
    Place(column, row, Kind::kNumber);
    tail_ = tail;
  }
  // A text, padded with blanks to `width`.
  void PlaceText(int column, int row, std::size_t width) {
    Place(column, row, Kind::kText);
    width_ = width;
  }
  void PlaceFlags(int column, int row) { Place(column, row, Kind::kFlags); }
  int Column() const { return column_; }
  int Row() const { return row_; }
  std::string_view Tail() const { return tail_; }
  std::size_t Width() const { return width_; }
  // The column after the latest text, where writing it leaves the cursor.
  int End() const { return column_ + static_cast<int>(length_); }

  // The text waits for Draw.
  void HoldNumber(std::int64_t number, std::uint8_t attribute) {
    // A number of the latest one's length covers the same cells.
    if (attribute == attribute_ && number >= low_ && number <= high_) {
      number_ = number;
    } else {
      SetNumber(number, attribute);
    }
    Hold();
  }
  void HoldText(std::string_view text, std::uint8_t attribute) {
    SetText(text, attribute);
    Hold();
  }
  void HoldFlags(const std::array<std::uint8_t, 4>& flags, std::uint8_t attribute) {
    Replace(kFlagsTextLength, attribute);
    flags_ = flags;
    Hold();
  }
  // When written since it was last drawn, puts the field on the console as writing its
  // latest text there would: the cursor to the field, its cells, the cursor after the
  // latest text.
  void Draw(platform::Console& console) {
    if (pending_) Materialize();
    if (!unshown_) return;
    console.MoveTo(column_, row_);
    console.PutCells(std::span<const platform::Cell>(cells_.data(), extent_), length_);
    unshown_ = false;
  }

 private:
  enum class Kind { kNumber, kText, kFlags };

  void Place(int column, int row, Kind kind) {
    column_ = column;
    row_ = row;
    kind_ = kind;
  }
  void Hold() {
    pending_ = true;
    unshown_ = true;
  }
  void Replace(std::size_t length, std::uint8_t attribute) {
    // The part of the latest text beyond the new one stays on the screen.
    if (pending_ && length < length_) Materialize();
    length_ = length;
    attribute_ = attribute;
    pending_ = true;
  }
  // Out of line: the held path stays a few instructions long.
  [[gnu::noinline]] void SetNumber(std::int64_t number, std::uint8_t attribute);
  void SetText(std::string_view text, std::uint8_t attribute) {
    text = text.substr(0, sizeof text_);
    Replace(std::max(text.size(), width_), attribute);
    std::memcpy(text_, text.data(), text.size());
    textLength_ = text.size();
  }
  [[gnu::noinline]] void Materialize();

  int column_ = 1, row_ = 1;
  Kind kind_ = Kind::kText;
  std::string_view tail_;
  std::size_t width_ = 0;
  std::array<platform::Cell, kFieldRoom> cells_{};
  std::size_t extent_ = 0;  // cells_ before this are what the field's texts left
  // The latest text; not yet in cells_ while pending_.
  std::int64_t number_ = 0;
  std::int64_t low_ = 1, high_ = 0;  // the numbers as long as number_ (none at first)
  char text_[kFieldRoom];
  std::size_t textLength_ = 0;
  std::array<std::uint8_t, 4> flags_{};
  std::size_t length_ = 0;
  std::uint8_t attribute_ = 0;
  bool pending_ = false;
  bool unshown_ = false;  // written since it was last put on the console
};


}  // namespace output
