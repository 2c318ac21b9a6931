// Where the BBS lives: RA, the BBS system directory and CONFIG.RA.
#pragma once

#include <string>

#include "bbs/system_config.h"
#include "platform/ending.h"
#include "platform/platform.h"

namespace bbs {

struct BbsLocation {
  std::string bbsDirectory;  // RA with its trailing backslash
  SystemConfig config;
};

// Finds the system directory from RA and reads CONFIG.RA there; the report for 1 or 2.
platform::Result<BbsLocation> LoadSystemConfig(platform::Files& fs, platform::Environment& env);

}  // namespace bbs
