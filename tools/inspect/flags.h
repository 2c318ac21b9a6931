// Reading the account options the inspector shares with a run: /E and /C for `users`.
#pragma once

#include <string>
#include <vector>

#include "run/options.h"

namespace inspect {

// Fills enabledFlag (as a mask) and cutoffLevel from /E and /C among args, the way a run
// reads them; a Failure for a value a run would refuse. Other arguments are returned.
std::vector<std::string> ReadAccountability(const std::vector<std::string>& args,
                                            run::AccountOptions& options);
// "A,1" for a flag reference holding a mask.
std::string FlagName(const run::FlagRef& flag);

}  // namespace inspect
