// CONFIG.RA, the BBS's system configuration record; only these fields are taken, and
// nothing in it is validated. Little-endian; bytes past the end of a short file are 0.
//
//   off  size field          form
//    812   61 textFilesPath  short string of 60 (directory, used as stored)
//    995   61 msgBasePath    short string of 60 (directory, used as stored)
//   1178    2 zone           word
//   1180    2 net            word
//   1182    2 node           word
//   1258      systemName     short string, length byte as stored
//   1374      sysopName      short string, length byte as stored
#include "bbs/system_config.h"

#include <algorithm>

#include "bbs/bytes.h"

namespace bbs {
namespace {

constexpr std::size_t kPathRoom = 60;
// The names keep their length byte as stored; a later copy into a field cuts them.
constexpr std::size_t kNameRoom = 255;

}  // namespace

SystemConfig DecodeSystemConfig(std::span<const std::uint8_t> bytes) {
  SystemConfig config;
  std::copy_n(bytes.begin(), std::min(bytes.size(), kConfigImageSize), config.image.begin());
  std::span<const std::uint8_t> image(config.image);
  config.textFilesPath = GetShortString(image, 812, kPathRoom);
  config.msgBasePath = GetShortString(image, 995, kPathRoom);
  config.zone = GetU16le(image, 1178);
  config.net = GetU16le(image, 1180);
  config.node = GetU16le(image, 1182);
  config.systemName = GetShortString(image, 1258, kNameRoom);
  config.sysopName = GetShortString(image, 1374, kNameRoom);
  return config;
}

}  // namespace bbs
