/*
 * Takes one night through a fixed sequence of stages that share their state through the Run:
 * options first, then configuration, preparation, pass and finish. Stages return nothing to check
 * here, since a stage that must stop the night throws RunEnded.
 */
#include "run/run_program.h"

#include "accounting/run_guard.h"
#include "accounting/user_file_swap.h"
#include "accounting/user_pass.h"
#include "bbs/bbs_location.h"
#include "notices/templates.h"
#include "output/activity_log.h"
#include "run/command_line.h"

namespace run {

void RunProgram(Run& run, const std::vector<std::string>& args) {
  // Defaults go in first, so that the command line can replace them.
  SetDefaults(run);
  ReadCommandLine(run, args);
  bbs::LoadSystemConfig(run);

  // Preparation: every check that can refuse the night comes before USERS.$$$ exists.
  accounting::ReadRunStamp(run);
  accounting::OpenUserFile(run);
  accounting::CheckDiskSpace(run);
  if (!run.options.override) accounting::CheckRunGuard(run);
  if (run.options.boardNo != 0) notices::PrepareNotices(run);
  accounting::CreateNewUserFile(run);
  output::OpenActivityLog(run);

  accounting::RunUserPass(run);
  // Has to throw: returning from a [[noreturn]] function is undefined behaviour.
  accounting::FinishRun(run);
}

}  // namespace run
