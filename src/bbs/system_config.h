// What the program takes from CONFIG.RA, the BBS's system configuration record (the
// first 3191 bytes; a shorter file reads as zeros past its end). Little-endian.
//
//   off  size field          form
//    812   61 textFilesPath  short string of 60
//    995   61 msgBasePath    short string of 60
//   1178    2 zone           word
//   1180    2 net            word
//   1182    2 node           word
//   1258      systemName     short string (length byte as stored)
//   1374      sysopName      short string (length byte as stored)
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace bbs {

inline constexpr std::size_t kConfigImageSize = 3191;

struct SystemConfig {
  std::array<std::uint8_t, kConfigImageSize> image{};
  std::string textFilesPath, msgBasePath, systemName, sysopName;
  std::uint16_t zone = 0, net = 0, node = 0;
};

// Decodes the fields from an image of up to 3191 bytes; missing bytes read as zero.
SystemConfig DecodeSystemConfig(std::span<const std::uint8_t> bytes);

}  // namespace bbs
