// CONFIG.RA, the BBS's system configuration record; only the fields listed in the
// header are taken, and nothing in them is validated but the system path.
#include "bbs/system_config.h"

#include <algorithm>

#include "bbs/bytes.h"

namespace bbs {
namespace {

// The names keep their length byte as stored; a later copy into a field cuts them.
constexpr std::size_t kNameRoom = 255;

}  // namespace

SystemConfig DecodeSystemConfig(std::span<const std::uint8_t> bytes) {
  using namespace config_ra;
  SystemConfig config;
  std::copy_n(bytes.begin(), std::min(bytes.size(), kConfigImageSize), config.image.begin());
  config.bytesRead = bytes.size();
  config.generation = GenerationOfConfig(bytes.size());
  std::span<const std::uint8_t> image(config.image);
  config.textFilesPath = GetShortString(image, kTextFilesPath, kPathRoom);
  config.msgBasePath = GetShortString(image, kMsgBasePath, kPathRoom);
  config.zone = GetU16le(image, kZone);
  config.net = GetU16le(image, kNet);
  config.node = GetU16le(image, kNode);
  config.systemName = GetShortString(image, kSystemName, kNameRoom);
  config.sysopName = GetShortString(image, kSysopName, kNameRoom);
  return config;
}

SystemPath SystemPathOf(const SystemConfig& config) {
  using namespace config_ra;
  const std::string where = "the system path in CONFIG.RA (offset " + std::to_string(kSystemPath) + ")";
  if (config.bytesRead <= kSystemPath)
    return {false, "", "CONFIG.RA holds " + std::to_string(config.bytesRead) + " bytes, too few for " + where};
  std::size_t length = config.image[kSystemPath];
  if (length > kPathRoom)
    return {false, "", where + " has a length byte of " + std::to_string(length) + ", above 60"};
  if (config.bytesRead < kSystemPath + 1 + length)
    return {false, "", "CONFIG.RA holds " + std::to_string(config.bytesRead) + " bytes, too few for " + where};
  if (length == 0) return {false, "", where + " is empty"};
  return {true, GetShortString(std::span<const std::uint8_t>(config.image), kSystemPath, kPathRoom), ""};
}

}  // namespace bbs
