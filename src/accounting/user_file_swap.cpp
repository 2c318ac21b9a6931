#include "accounting/user_file_swap.h"

#include <string>

#include "accounting/run_guard.h"
#include "accounting/user_pass.h"
#include "notices/message_base.h"
#include "output/activity_log.h"
#include "run/report.h"

namespace accounting {

namespace {

void Check(run::Run& run, bool ok) {
  if (!ok) run::FailUnexpected(run);
}

void CloseUserFile(run::Run& run, platform::File& file) {
  Check(run, run.plat.Close(file));
  file = platform::kNoFile;
}

// Clears the way for USERS.BBS to become USERS.OLD: only a USERS.OLD that opens for
// reading and writing is deleted; a read-only one stays and the rename then fails.
void DeleteWritableOldFile(run::Run& run, const std::string& oldName) {
  platform::File old = run.plat.Open(oldName);
  if (old == platform::kNoFile) return;
  Check(run, run.plat.Close(old));
  Check(run, run.plat.Delete(oldName));
}

}  // namespace

void CheckDiskSpace(run::Run& run) {
  std::int64_t size = run.plat.Size(run.usersBbs);
  Check(run, size >= 0);
  std::int64_t required = 2 * size + 16384;
  std::int64_t available = run.plat.FreeSpace(run.bbsDirectory);
  if (required <= available) return;
  run::ReportAndExit(run, 4,
                     {{" Error; Not enough Disk Space!"},
                      {" Tolvane requires at least " + std::to_string(required) + " bytes",
                       " of disk space to work satisfactorily for this",
                       " size of USERS.BBS!  Only " + std::to_string(available) + " bytes free."}},
                     run::Closing::kUserFile);
}

void FinishRun(run::Run& run) {
  const std::string current = UserFileName(run, "USERS.BBS");
  const std::string fresh = UserFileName(run, "USERS.$$$");
  const std::string old = UserFileName(run, "USERS.OLD");

  CloseUserFile(run, run.usersBbs);
  // The new file must be on the disk before it can take the old one's place.
  Check(run, run.plat.Sync(run.usersNew));
  CloseUserFile(run, run.usersNew);
  output::CloseActivityLog(run);
  DeleteWritableOldFile(run, old);
  Check(run, run.plat.Rename(current, old));
  Check(run, run.plat.Rename(fresh, current));
  Check(run, run.plat.SyncDirectoryOf(current));
  if (run.options.boardNo > 0) notices::CloseMessageBase(run);
  if (run.options.screenUpdates) run.plat.TheConsole().MoveTo(1, 18);
  RefreshStateFile(run);
  run::EndRun(run, 0);
}

}  // namespace accounting
