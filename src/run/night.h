// The night: the stages in their order, wired to the owners of the files and the
// screen, and the way each ending is shown. Only this layer includes the others.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "accounting/options.h"
#include "accounting/records_as_read.h"
#include "accounting/run_guard.h"
#include "accounting/run_totals.h"
#include "accounting/user_files.h"
#include "accounting/user_pass.h"
#include "bbs/system_config.h"
#include "bbs/users_online.h"
#include "notices/templates.h"
#include "output/activity_log.h"
#include "output/status_screen.h"
#include "platform/ending.h"
#include "platform/platform.h"

namespace run {

// What the night is given once the command line and CONFIG.RA are read.
struct NightPlan {
  accounting::AccountOptions options;
  std::string bbsDirectory;  // RA with its trailing backslash
  bbs::SystemConfig config;
};

// The whole run from the command line to the exit code.
int RunProgram(platform::Platform& platform, const std::vector<std::string>& args);
// The unexpected-failure ending: one line on standard error naming the error number,
// its meaning, the operation and the host path; returns the error number as exit code.
int ReportFailure(platform::Platform& platform, const platform::Error& error);

class Night {
 public:
  Night(platform::Platform& platform, NightPlan plan);
  ~Night();
  Night(const Night&) = delete;
  Night& operator=(const Night&) = delete;

  // Prepare, Pass and Finish in turn, then End: the exit code.
  int Run();

  // Every check that can refuse the night comes before USERS.$$$ exists: the state file,
  // USERS.BBS, the disk space, the 24-hour rule, USERS.OLD, the board, base and
  // templates; then USERS.$$$ and the activity log. A dry run creates nothing and
  // stops before USERS.$$$.
  platform::Stop Prepare(bool dryRun = false);
  // The user pass, with the status screen when screen updates are on.
  platform::Stop Pass();
  // The same pass after a dry Prepare, with the caller's effects and `online` as the
  // callers online; the new records are discarded (a preview).
  platform::Stop DryPass(accounting::PassEffects& effects, const bbs::UsersOnline& online);
  // Closes in order (the base synced), renews the stamp (6, nothing applied, when it
  // cannot be), keeps USERS.OLD, then merges what other programs changed in USERS.BBS
  // meanwhile (16 when it cannot) and puts back the records of callers who came online
  // right before USERS.$$$ takes its place; a night not applied puts the stamp back, or
  // removes the state file it made.
  platform::Stop Finish();
  // Shows the ending (nothing more for a good night), closes what that ending closes,
  // restores the cursor and finishes the console; a night not applied then removes the
  // state file it made. The exit code.
  int End(const platform::Stop& ending);

  // The plan as the night has it now: a missing template switches notices off.
  const NightPlan& Plan() const { return plan_; }
  const accounting::RunTotals& Totals() const { return totals_; }
  const accounting::StateFile& State() const { return state_; }
  // The notices once prepared; null without a board.
  const notices::Notices* Notices() const { return notices_ ? &*notices_ : nullptr; }

 private:
  class Effects;
  platform::Stop LeftOnline(std::int32_t userNumber, std::string_view name, int node);
  int Fail(const platform::Error& error);
  int ConsoleFailed();
  // Draws what the display holds, restores the cursor and finishes the console; false
  // when the console failed (ConsoleFailed() then ends the run).
  bool EndRun();
  int Show(const platform::Stop& ending);
  platform::Stop CloseForReport();
  platform::Stop Swap();
  platform::Stop MergeOtherChanges();

  platform::Platform& platform_;
  NightPlan plan_;
  accounting::RunTotals totals_;
  std::int32_t noticesPosted_ = 0;
  accounting::StateFile state_;
  accounting::UserFiles users_;
  accounting::RecordsAsRead seen_;
  std::optional<notices::Notices> notices_;
  std::optional<output::ActivityLog> log_;
  std::optional<output::StatusScreen> screen_;
  // Standard error and the speaker as the owners below the night are handed them.
  output::ScreenFirst errors_{platform_, platform_, screen_};
  bool newUsersFile_ = false;  // USERS.$$$ was created tonight
  bool onlineKnown_ = false;   // the last read of USERON.BBS could tell who was on
};

}  // namespace run
