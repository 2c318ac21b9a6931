// The pass over the user file: every record read, handed to the rules and written on.
#pragma once

#include "accounting/account_rules.h"
#include "accounting/options.h"
#include "accounting/records_as_read.h"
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
  // A whole record handled: its number (1 is the system operator's), its bytes as read,
  // the record as tonight leaves it, the caller online under its name (null: none) and
  // whether the rules acted on it. Nothing by default; the preview lists each user.
  virtual void Handled(std::int32_t /*recordNumber*/, std::span<const std::uint8_t> /*asRead*/,
                       const bbs::UserRecord& /*tonight*/, const bbs::CallerOnline* /*caller*/, bool /*actedOn*/) {}
};

// Reads every record of USERS.BBS, applies the rules, writes every record to USERS.$$$
// and notes in `seen` what it read. The record of a caller in `online` is counted and
// summed but left exactly as read. Ends with the abort (5) on Ctrl-C or Esc, or the
// ending an effect met.
platform::Stop RunUserPass(UserFiles& files, const AccountOptions& options, RunTotals& totals,
                           PassEffects& effects, platform::Controls& keys, RecordsAsRead& seen,
                           const bbs::UsersOnline& online = {});

}  // namespace accounting
