// The guard against two runs within a day: the time stamp of the state file Tolvane.dat.
#pragma once

#include "platform/platform.h"
#include "run/run.h"

namespace accounting {

// Opens or creates the state file and reads its stamp (usage screen when it cannot be
// created).
void ReadRunStamp(run::Run& run);
// Ends the run with the report for 7 when the last good run is too recent.
void CheckRunGuard(run::Run& run);
// Renews the state file's stamp at the end of a good run (usage screen on failure).
void RefreshStateFile(run::Run& run);
// True when a run at `now` is refused after a good run stamped `stamp`.
bool RunRefused(const platform::DateTime& stamp, const platform::DateTime& now);

}  // namespace accounting
