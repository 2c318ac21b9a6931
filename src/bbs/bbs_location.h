// Where the BBS lives: RA, the BBS system directory and CONFIG.RA.
#pragma once

#include "run/run.h"

namespace bbs {

// Sets run.bbsDirectory and run.logFileName from RA and reads CONFIG.RA into run.config;
// ends the run with the report for 1 or 2.
void LoadSystemConfig(run::Run& run);

}  // namespace bbs
