// The night's own preparation, run dry on the read-only platform, as the commands that
// foretell nights (preview, forecast) start from it; and how they name the options.
#pragma once

#include <string>
#include <utility>

#include "accounting/options.h"
#include "bbs_files.h"
#include "read_only_platform.h"
#include "run/night.h"

namespace inspect {

// Prepares the night as a dry run that creates nothing: {0, ""}, or the exit code the
// run would end with and the first line of its report. `noticesOff` says why a night
// with a board posts nothing ("Tolvaner.tpl is missing"), empty when it posts.
Outcome<std::pair<int, std::string>> PrepareDryNight(run::Night& night, ReadOnlyPlatform& readOnly,
                                                     std::string& noticesOff);

// The options as a sentence's middle: "account mode (enabled A,1, warning A,2, ...)".
std::string OptionsText(const accounting::AccountOptions& options);

}  // namespace inspect
