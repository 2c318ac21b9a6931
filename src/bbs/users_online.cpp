/*
 * Picks the callers out of the bytes of USERON.BBS and finds one of them by name. Decoding is all
 * or nothing: one bad length in an occupied record throws away the callers already gathered.
 */
#include "bbs/users_online.h"

#include "bbs/bytes.h"

namespace bbs {
namespace {

std::string_view WithoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LengthProblem(int node, const char* field, std::size_t length, std::size_t room) {
  return "the record of node " + std::to_string(node) + " gives its " + field + " a length of " +
         std::to_string(length) + ", above " + std::to_string(room);
}

}  // namespace

UsersOnline DecodeUsersOnline(std::span<const std::uint8_t> bytes) {
  using namespace useron;
  UsersOnline online;
  if (bytes.size() % kSize != 0) {
    online.known = false;
    online.problem = "its " + std::to_string(bytes.size()) + " bytes are not a whole number of " +
                     std::to_string(kSize) + "-byte records";
    return online;
  }
  const std::size_t records = bytes.size() / kSize;
  for (std::size_t i = 0; i < records; ++i) {
    std::span<const std::uint8_t> r = bytes.subspan(i * kSize, kSize);
    const int node = static_cast<int>(i + 1);
    // The line byte holds at most 255, so a record for node 256 or above never counts as occupied.
    if (r[kLine] != node || r[kName] == 0) continue;
    const struct {
      const char* field;
      std::size_t at, room;
    } lengths[] = {{"name", kName, kNameRoom}, {"handle", kHandle, kNameRoom}, {"city", kCity, kCityRoom}};
    // Handle and city are not kept, yet a city length of 26 beside a good name still makes the
    // whole file not known.
    for (const auto& l : lengths) {
      if (r[l.at] <= l.room) continue;
      online.known = false;
      online.callers.clear();
      online.problem = LengthProblem(node, l.field, r[l.at], l.room);
      return online;
    }
    online.callers.push_back({node, GetShortString(r, kName, kNameRoom), (r[kAttribute] & kHidden) != 0});
  }
  return online;
}

// "ANNA  " equals "anna", but leading blanks count, and bytes above 127 must match exactly because
// AsciiLower leaves them alone.
bool SameUserName(std::string_view a, std::string_view b) {
  a = WithoutTrailingBlanks(a);
  b = WithoutTrailingBlanks(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// The pointer leads into online.callers and lasts only as long as that vector is unchanged.
// nullptr also comes back when the list is not known, so test known first.
const CallerOnline* FindCallerOnline(const UsersOnline& online, std::string_view name) {
  for (const CallerOnline& caller : online.callers)
    if (SameUserName(caller.name, name)) return &caller;
  return nullptr;
}

}  // namespace bbs
