// USERON.BBS, in the system directory: one record a node, record n - 1 for node n, kept
// by the nodes while a caller is on. The file may hold fewer records than there are
// nodes. Little-endian; a short string of n is a length byte and room for n characters.
// The layout is RA 2.x's; 1.x files that fit it are read the same way.
//
//   off size field      form
//     0   36 name       short string of 35
//    36   36 handle     short string of 35
//    72    1 line       byte; the node number while a caller is on
//    73    2 baud       word; 0 a local caller (not used)
//    75   26 city       short string of 25
//   101    1 status     byte (not used)
//   102    1 attribute  byte; bit 0 hidden (a hidden caller is still on)
//   103  111 ...        (not used)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bbs {

namespace useron {
inline constexpr std::size_t kSize = 214;
inline constexpr std::size_t kName = 0, kHandle = 36, kLine = 72, kBaud = 73, kCity = 75,
                             kStatus = 101, kAttribute = 102;
inline constexpr std::size_t kNameRoom = 35, kCityRoom = 25;
inline constexpr std::uint8_t kHidden = 0x01;  // attribute bit 0
}  // namespace useron

struct CallerOnline {
  int node = 0;
  std::string name;
  bool hidden = false;
};

// Who is online, or why that cannot be told.
struct UsersOnline {
  bool known = true;
  std::vector<CallerOnline> callers;  // by node, when known
  std::string problem;                // a sentence naming what is wrong, when not known
};

// The callers in USERON.BBS's bytes (an empty file: nobody). A node has a caller when
// its line byte equals its number and its name is not empty; a free node's other bytes
// are not looked at. Not known: a size that is not a whole number of 214-byte records,
// or a record with a caller whose name or handle length is above 35 or city length
// above 25.
UsersOnline DecodeUsersOnline(std::span<const std::uint8_t> bytes);

// True when the names are the same but for ASCII letter case and trailing blanks.
bool SameUserName(std::string_view a, std::string_view b);

// The caller online under `name`, or nullptr.
const CallerOnline* FindCallerOnline(const UsersOnline& online, std::string_view name);

}  // namespace bbs
