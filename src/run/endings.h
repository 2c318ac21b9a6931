// The texts of the program's endings: what each report of the exit-code table shows,
// from its name and the facts its owner gave.
#pragma once

#include "platform/ending.h"

namespace run {

// The groups of lines of a report ending (none for the other kinds).
platform::ReportBody ReportBodyOf(const platform::Ending& ending);

}  // namespace run
