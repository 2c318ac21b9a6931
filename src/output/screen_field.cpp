/*
 * Does the arithmetic and the rendering behind the display's fields. SetNumber stores a figure
 * along with the range of numbers equally long, so HoldNumber can take the next one by comparison
 * alone. Materialize later turns the latest value into cells, over what earlier texts left there.
 */
#include "output/screen_field.h"

#include <algorithm>
#include <bit>

namespace output {
namespace {

// Entry n is 10 to the power n. DecimalLength can index up to 19, hence the last, unsigned entry.
constexpr std::uint64_t kPowers[] = {1,
                                     10,
                                     100,
                                     1000,
                                     10000,
                                     100000,
                                     1000000,
                                     10000000,
                                     100000000,
                                     1000000000,
                                     10000000000,
                                     100000000000,
                                     1000000000000,
                                     10000000000000,
                                     100000000000000,
                                     1000000000000000,
                                     10000000000000000,
                                     100000000000000000,
                                     1000000000000000000,
                                     10000000000000000000u};

}  // namespace

std::int64_t Ratio(std::int64_t a, std::int64_t b) {
  if (b == 0) return 0;
  // Sums of RA 2.x counters are 64-bit: the rounding compares the remainder with what is
  // left of the divisor, which never overflows (doubling it could).
  std::int64_t quotient = a / b;
  std::int64_t remainder = a % b;
  // Negating as unsigned also holds for the lowest 64-bit value, whose magnitude has no signed
  // form.
  std::uint64_t r = remainder < 0 ? 0 - static_cast<std::uint64_t>(remainder) : static_cast<std::uint64_t>(remainder);
  std::uint64_t d = b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
  // 7 / 2 leaves 1 against 1, so 3 becomes 4, and -7 / 2 becomes -4; 4 / 3 leaves 1 against 2 and
  // stays 1.
  if (r >= d - r) quotient += ((a < 0) == (b < 0)) ? 1 : -1;
  return quotient;
}

std::size_t DecimalLength(std::int64_t number) {
  std::uint64_t magnitude =
      number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  // log10 from log2: 1233 / 4096 is just above log10(2).
  std::size_t digits = (static_cast<std::size_t>(std::bit_width(magnitude | 1)) * 1233) >> 12;
  // The estimate can be one short: 999 and 1000 both give 3, and only 1000 reaches kPowers[3] and
  // becomes 4. Zero gives 0, which the next line raises to 1.
  digits += magnitude >= kPowers[digits] ? 1 : 0;
  return std::max<std::size_t>(digits, 1) + (number < 0 ? 1 : 0);
}

// Lowest bit first: a group of 5 gives "X-X-----" and two blanks. Exactly 40 characters are
// written, with no terminator.
void FillFlagsText(const std::array<std::uint8_t, 4>& flags, char* out) {
  for (std::uint8_t group : flags) {
    for (int bit = 1; bit <= 8; ++bit) *out++ = (group & (1u << (bit - 1))) != 0 ? 'X' : '-';
    *out++ = ' ';
    *out++ = ' ';
  }
}

void Field::SetNumber(std::int64_t number, std::uint8_t attribute) {
  std::size_t length = DecimalLength(number);
  // Must precede the new number_, since Replace may still have to render the old one.
  Replace(length + tail_.size(), attribute);
  number_ = number;
  // The numbers written with as many characters.
  std::size_t digits = length - (number < 0 ? 1 : 0);
  if (digits >= 18) {
    low_ = high_ = number;
  } else {
    std::int64_t top = static_cast<std::int64_t>(kPowers[digits]) - 1;
    std::int64_t bottom = digits == 1 ? 0 : static_cast<std::int64_t>(kPowers[digits - 1]);
    // 42 gives 10 to 99, -42 gives -99 to -10. Single digits split into 0 to 9 and -9 to -1.
    low_ = number < 0 ? -top : bottom;
    high_ = number < 0 ? (digits == 1 ? -1 : -bottom) : top;
  }
}

void Field::Materialize() {
  Text text;
  char flags[kFlagsTextLength];
  switch (kind_) {
    case Kind::kNumber:
      text.Add(number_).Add(tail_);
      break;
    case Kind::kText:
      text.Add(std::string_view(text_, textLength_)).PadTo(width_);
      break;
    case Kind::kFlags:
      FillFlagsText(flags_, flags);
      text.Add(std::string_view(flags, sizeof flags));
      break;
  }
  std::string_view chars = text.View().substr(0, cells_.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    cells_[i] = platform::Cell{static_cast<std::uint8_t>(chars[i]), attribute_};
  }
  // Never shrinks, so Draw also puts the tail that a longer text left.
  extent_ = std::max(extent_, chars.size());
  pending_ = false;
}

}  // namespace output
