/*
 * Sorts a system into one of two generations by a single size threshold, then tests a user file's
 * length against both record sizes to accept it or word the mismatch.
 */
#include "bbs/ra_generation.h"

namespace bbs {

RaGeneration GenerationOfConfig(std::uint64_t configSize) {
  return configSize >= kRa2ConfigSize ? RaGeneration::kRa2 : RaGeneration::kRa1;
}

std::string_view GenerationName(RaGeneration generation) {
  return generation == RaGeneration::kRa2 ? "RA 2.x" : "RA 1.x";
}

std::optional<UserFileMisfit> CheckUserFileFit(std::uint64_t size, RaGeneration generation) {
  const std::string bytes = std::to_string(size) + " bytes";
  if (generation == RaGeneration::kRa1) {
    // 2032 bytes are two 1016-byte records and leave 136 over in 158-byte ones, so they are
    // refused; 80264 divide evenly by both and pass, as does an empty file.
    if (size % kRa2UserRecordSize != 0 || size % kRa1UserRecordSize == 0) return std::nullopt;
    return UserFileMisfit{size, generation,
                          bytes + " are whole 1016-byte RA 2.x user records, not the 158-byte "
                                  "records of the RA 1.x system CONFIG.RA describes"};
  }
  if (size % kRa2UserRecordSize == 0) return std::nullopt;
  std::string reason = bytes + " are not a whole number of the 1016-byte user records of the "
                               "RA 2.x system CONFIG.RA describes";
  if (size % kRa1UserRecordSize == 0) reason += " (they would be whole 158-byte RA 1.x records)";
  return UserFileMisfit{size, generation, reason};
}

}  // namespace bbs
