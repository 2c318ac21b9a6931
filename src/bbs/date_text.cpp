#include "bbs/date_text.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace bbs {

namespace {

constexpr std::array<std::string_view, 12> kMonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Two digits, a leading "0" below 10. Values outside 0..99 cannot come from a clock;
// they are folded so the texts keep their fixed length.
void AppendTwoDigits(std::string& out, int value) {
  value = std::abs(value) % 100;
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

// The last two digits of the four-digit year.
void AppendYear(std::string& out, int year) { AppendTwoDigits(out, year); }

}  // namespace

std::string TimeHHMM(const platform::DateTime& t) {
  std::string s;
  AppendTwoDigits(s, t.hour);
  s.push_back(':');
  AppendTwoDigits(s, t.minute);
  return s;
}

std::string DateMMDDYY(const platform::DateTime& t) {
  std::string s;
  AppendTwoDigits(s, t.month);
  s.push_back('-');
  AppendTwoDigits(s, t.day);
  s.push_back('-');
  AppendYear(s, t.year);
  return s;
}

std::string DateDDMonYY(const platform::DateTime& t) {
  std::string s;
  AppendTwoDigits(s, t.day);
  s.push_back('-');
  // A month the clock cannot give shows as "???" rather than reading past the table.
  s.append(t.month >= 1 && t.month <= 12 ? kMonthAbbreviations[t.month - 1] : "???");
  s.push_back('-');
  AppendYear(s, t.year);
  return s;
}

std::string TimeHHMMSS(const platform::DateTime& t) {
  std::string s = TimeHHMM(t);
  s.push_back(':');
  AppendTwoDigits(s, t.second);
  return s;
}

}  // namespace bbs
