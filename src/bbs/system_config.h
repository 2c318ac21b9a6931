// What the program takes from CONFIG.RA, the BBS's system configuration record (the
// first 3191 bytes; a shorter file reads as zeros past its end). Little-endian; the
// fields are at the same offsets in RA 1.x and 2.x.
//
//   off  size field          form
//      0    2 versionId      word (a hint only: the size tells the generation)
//    812   61 textFilesPath  short string of 60
//    995   61 msgBasePath    short string of 60
//   1056   61 systemPath     short string of 60 (the directory of USERON.BBS)
//   1178    2 zone           word
//   1180    2 net            word
//   1182    2 node           word
//   1258      systemName     short string (length byte as stored)
//   1374      sysopName      short string (length byte as stored)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bbs/ra_generation.h"

namespace bbs {

namespace config_ra {
inline constexpr std::size_t kVersionId = 0, kTextFilesPath = 812, kMsgBasePath = 995,
                             kSystemPath = 1056, kZone = 1178, kNet = 1180, kNode = 1182,
                             kSystemName = 1258, kSysopName = 1374;
inline constexpr std::size_t kPathRoom = 60;
inline constexpr std::size_t kRa1Size = 3191;  // the longest RA 1.x file seen
}  // namespace config_ra

inline constexpr std::size_t kConfigImageSize = config_ra::kRa1Size;

struct SystemConfig {
  std::array<std::uint8_t, kConfigImageSize> image{};
  std::size_t bytesRead = 0;  // bytes of CONFIG.RA the image was made from
  RaGeneration generation = RaGeneration::kRa1;  // told by bytesRead
  std::string textFilesPath, msgBasePath, systemName, sysopName;
  std::uint16_t zone = 0, net = 0, node = 0;
};

// Decodes the fields from CONFIG.RA's bytes, keeping the first 3191 in the image; missing
// bytes read as zero. Pass the whole file: its length decides the generation.
SystemConfig DecodeSystemConfig(std::span<const std::uint8_t> bytes);

// The system directory as stored, or why it cannot be had.
struct SystemPath {
  bool known = false;
  std::string path;     // as stored, when known
  std::string problem;  // a sentence naming what is wrong, when not known
};

// The system path (where USERON.BBS lives): not known when CONFIG.RA was too short to
// hold its length byte and the characters it counts, when the length byte is above 60,
// or when the path is empty.
SystemPath SystemPathOf(const SystemConfig& config);

}  // namespace bbs
