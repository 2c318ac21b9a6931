// The full-screen status display of the user pass.
#pragma once

#include <string>

#include "bbs/user_record.h"
#include "run/run.h"

namespace output {

// Hides the cursor, chooses the output method and draws the fixed parts.
void DrawStatusScreen(run::Run& run);
// The record count, counters, sums and ratios.
void ShowRunningTotals(run::Run& run);
// The box of the last user acted on (run.record); blanks run.statusText.
void ShowLastUser(run::Run& run);
// "X-------  --------  --------  -------X" style picture of the four flag groups.
std::string FlagsText(const bbs::UserRecord& record);
// A / B rounded half away from zero, as "N%   "; "0%   " when B is 0.
std::string RatioText(std::int32_t a, std::int32_t b);

}  // namespace output
