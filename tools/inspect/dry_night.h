// The night's own preparation, run dry on the read-only platform, as the commands that
// foretell nights (preview, forecast) start from it; and how they name the options.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "accounting/options.h"
#include "bbs_files.h"
#include "platform/ending.h"
#include "platform/read_only_platform.h"
#include "run/night.h"

namespace inspect {

// How the dry night's preparation ended: it runs on, or the ending that stopped it by
// name, the exit code the run would end with and the first line of its report.
struct DryEnding {
  std::optional<platform::EndingName> name;
  int code = 0;
  std::string reason;
  bool Runs() const { return !name; }
};

// Prepares the night as a dry run that creates nothing. `noticesOff` says why a night
// with a board posts nothing ("Tolvaner.tpl is missing"), empty when it posts.
Outcome<DryEnding> PrepareDryNight(run::Night& night, platform::ReadOnlyPlatform& readOnly, std::string& noticesOff);

// The options as a sentence's middle: "account mode (enabled A,1, warning A,2, ...)".
std::string OptionsText(const accounting::AccountOptions& options);

}  // namespace inspect
