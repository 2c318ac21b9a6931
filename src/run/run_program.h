// The night's run from start to end.
#pragma once

#include <string>
#include <vector>

#include "run/run.h"

namespace run {

// Performs every stage in order; never returns normally (every path throws RunEnded).
[[noreturn]] void RunProgram(Run& run, const std::vector<std::string>& args);

}  // namespace run
