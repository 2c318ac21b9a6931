// Flags: /E and /C for `users` read the way a run reads them, and how flags are shown.
#pragma once

#include <string>
#include <vector>

#include "bbs/user_record.h"
#include "accounting/options.h"
#include "bbs_files.h"

namespace inspect {

// Fills enabledFlag (as a mask) and cutoffLevel from /E and /C among args, the way a run
// reads them; a Failure for a value a run would refuse. Other arguments are returned.
Outcome<std::vector<std::string>> ReadAccountability(const std::vector<std::string>& args,
                                            accounting::AccountOptions& options);
// The flag groups that differ between two states of a record, as "A X------- -> XX------".
std::string FlagGroupsMoved(const bbs::UserRecord& before, const bbs::UserRecord& after);
// "A,1" for a flag reference holding a mask.
std::string FlagName(const accounting::FlagRef& flag);

}  // namespace inspect
