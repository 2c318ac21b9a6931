// Placeholder until the configuration codec lands.
#include "bbs/system_config.h"
namespace bbs {
SystemConfig DecodeSystemConfig(std::span<const std::uint8_t>) { return {}; }
}  // namespace bbs
