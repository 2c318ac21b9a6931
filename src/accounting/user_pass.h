// The pass over the user file: every record read, handed to the rules and written on.
#pragma once

#include "accounting/account_rules.h"
#include "accounting/options.h"
#include "accounting/run_totals.h"
#include "accounting/user_files.h"
#include "bbs/users_online.h"
#include "platform/ending.h"
#include "platform/platform.h"

namespace accounting {

// What the pass asks for besides the rules' effects: the running display, and a way to
// learn that an effect met an ending (a failed write, a damaged base), after which it
// does nothing more.
class PassEffects : public RuleEffects {
 public:
  // The totals after each record is read, and after the final empty read.
  virtual void ShowTotals(const RunTotals& totals) = 0;
  // The record the rules acted on, as they left it.
  virtual void ShowActedOn(const bbs::UserRecord& record) = 0;
  // A record the rules would have acted on, left as read because its user is online on
  // the node (the node writes the record back at logoff and would undo the change).
  virtual void LogLeftOnline(std::int32_t userNumber, std::string_view name, int node) = 0;
  // The ending the first failed effect met, if one has.
  virtual platform::Stop Stopped() = 0;
};

// Reads every record of USERS.BBS, applies the rules, writes every record to USERS.$$$.
// The record of a caller in `online` is counted and summed but left exactly as read.
// Ends with the abort (5) on Ctrl-C or Esc, or the ending an effect met.
platform::Stop RunUserPass(UserFiles& files, const AccountOptions& options, RunTotals& totals,
                           PassEffects& effects, platform::Platform& platform,
                           const bbs::UsersOnline& online = {});

}  // namespace accounting
