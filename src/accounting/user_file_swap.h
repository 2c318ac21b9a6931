// The disk-space rule before the pass and the swap of the user files after it.
#pragma once

#include <cstdint>

#include "run/run.h"

namespace accounting {

// Needs 2 x size of USERS.BBS + 16384 free bytes; ends the run with the report for 4.
void CheckDiskSpace(run::Run& run);
// Closes everything in order, keeps USERS.OLD, puts USERS.$$$ in place, refreshes the
// state file and ends the run with 0.
[[noreturn]] void FinishRun(run::Run& run);

}  // namespace accounting
