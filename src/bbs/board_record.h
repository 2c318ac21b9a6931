// One board record of MESSAGES.RA, in either generation, and the lookup of the board
// that notices go to. Little-endian; a short string of n is a length byte and room for
// n characters.
//
// RA 1.x, 128 bytes; board n is the record at (n - 1) * 128.
//   off size field       form
//     0   41 name        short string of 40
//    41    1 type        byte; 0 local, anything else echo or net mail
//    42   86 ...         (not used)
//
// RA 2.x, 224 bytes.
//   off size field       form
//     0    2 areaNumber  word; 0 in every record of files before 2.50
//     2    2 ...         (not used)
//     4   41 name        short string of 40
//    45    1 type        byte; 0 local, 1 net mail, 2 echo mail, 3 Internet, 4 newsgroup
//    46    1 kinds       byte (not used)
//    47    1 attribute   byte; bit 7 a JAM area, which has no Hudson board
//    48   97 ...         (not used)
//   145   61 jamPath     short string of 60
//   206   18 ...         (not used)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bbs/ra_generation.h"

namespace bbs {

namespace ra1_board {
inline constexpr std::size_t kSize = 128;
inline constexpr std::size_t kName = 0, kType = 41;
}  // namespace ra1_board

namespace ra2_board {
inline constexpr std::size_t kSize = 224;
inline constexpr std::size_t kAreaNumber = 0, kName = 4, kType = 45, kKinds = 46, kAttribute = 47,
                             kJamPath = 145;
inline constexpr std::size_t kJamPathRoom = 60;
inline constexpr std::uint8_t kJamArea = 0x80;  // attribute bit 7
}  // namespace ra2_board

inline constexpr std::size_t kBoardNameRoom = 40;
inline constexpr std::uint8_t kLocalBoard = 0;  // the type of a local board

struct BoardRecord {
  std::uint16_t areaNumber = 0;  // always 0 in 1.x
  std::string name;
  std::uint8_t type = 0;
  bool jam = false;  // always false in 1.x
};

// The record size of the generation: 128 or 224.
std::size_t BoardRecordSizeOf(RaGeneration generation);
// Decodes one record from the front of `bytes`, which must hold BoardRecordSizeOf bytes.
BoardRecord DecodeBoardRecord(std::span<const std::uint8_t> bytes, RaGeneration generation);

enum class BoardFound { kLocal, kNotLocal, kNotFound, kJamArea };

// Board n (1 and up) in the bytes of MESSAGES.RA. 1.x, and 2.x files whose records all
// have area number 0: the whole record at position n. Other 2.x files: the first record
// whose area number is n. kNotFound when there is no such whole record; a JAM area is
// kJamArea whatever its type.
BoardFound FindBoard(std::span<const std::uint8_t> messagesRa, int board, RaGeneration generation);

// Why board n cannot take notices, for a line that names it: "an echo mail area", "a
// net mail area", "no board of it (it holds 3 boards)", ...; "" when it is local.
std::string WhyNotLocal(std::span<const std::uint8_t> messagesRa, int board, RaGeneration generation);
// The numbers of the local Hudson boards, as FindBoard numbers them: "1, 3-5", or "none".
std::string LocalBoardsText(std::span<const std::uint8_t> messagesRa, RaGeneration generation);

}  // namespace bbs
