// The two generations of RA files, told apart once by the size of CONFIG.RA, and the
// check that USERS.BBS fits the generation before anything is written to it.
//
//   generation  CONFIG.RA        USERS.BBS record  MESSAGES.RA record
//   RA 1.x      below 6331 bytes 158 bytes         128 bytes
//   RA 2.x      6331 bytes, more 1016 bytes        224 bytes
//
// The version word at the start of CONFIG.RA is not trusted: real 2.x files store the
// 1.x value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bbs {

enum class RaGeneration { kRa1, kRa2 };

inline constexpr std::size_t kRa2ConfigSize = 6331;

// The generation a CONFIG.RA of this many bytes belongs to.
RaGeneration GenerationOfConfig(std::uint64_t configSize);
// "RA 1.x" or "RA 2.x", for reports and error lines.
std::string_view GenerationName(RaGeneration generation);
// The user record sizes, named once: 158 bytes in RA 1.x, 1016 in RA 2.x.
inline constexpr std::size_t kRa1UserRecordSize = 158;
inline constexpr std::size_t kRa2UserRecordSize = 1016;
// The size of a user record of the generation.
constexpr std::size_t UserRecordSizeOf(RaGeneration generation) {
  return generation == RaGeneration::kRa2 ? kRa2UserRecordSize : kRa1UserRecordSize;
}

// A USERS.BBS that does not fit the generation CONFIG.RA shows.
struct UserFileMisfit {
  std::uint64_t size = 0;       // bytes in USERS.BBS
  RaGeneration generation{};    // what CONFIG.RA shows
  std::string reason;           // what is wrong, in a sentence without the file's path
};

// Nothing when a user file of `size` bytes can be read as records of `generation`:
// RA 1.x refuses a size that is a whole number of 1016-byte records but not of
// 158-byte ones (a 2.x file beside a 1.x CONFIG.RA); RA 2.x refuses any size that is
// not a whole number of 1016-byte records. A size that fits both is taken as the
// generation shown. On 1.x a torn last record is carried as before.
std::optional<UserFileMisfit> CheckUserFileFit(std::uint64_t size, RaGeneration generation);

}  // namespace bbs
