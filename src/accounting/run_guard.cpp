#include "accounting/run_guard.h"

#include <cstdint>
#include <string>

#include "run/command_line.h"
#include "run/report.h"

namespace accounting {

namespace {

constexpr std::int32_t kGuardWindowSeconds = 86340;  // one minute short of a day

std::string StateFileName(const run::Run& run) { return run.bbsDirectory + "Tolvane.dat"; }

// Day, hour, minute and second as one count; month and year do not enter it.
std::int32_t SecondsCount(const platform::DateTime& t) {
  return static_cast<std::int32_t>(t.day) * 86400 + static_cast<std::int32_t>(t.hour) * 3600 +
         static_cast<std::int32_t>(t.minute) * 60 + static_cast<std::int32_t>(t.second);
}

void CloseStateFile(run::Run& run, platform::File file) {
  if (!run.plat.Close(file)) run::FailUnexpected(run);
}

}  // namespace

bool RunRefused(const platform::DateTime& stamp, const platform::DateTime& now) {
  return SecondsCount(now) - SecondsCount(stamp) <= kGuardWindowSeconds &&
         now.month == stamp.month;
}

void ReadRunStamp(run::Run& run) {
  const std::string name = StateFileName(run);
  platform::File file = run.plat.Open(name);
  if (file == platform::kNoFile) {
    run.stateFileCreated = true;
    file = run.plat.Create(name);
    if (file == platform::kNoFile) run::ShowUsage(run);
    run.plat.SetHidden(name);  // a failure here does not matter to the guard
  }
  // An unreadable time gives month 0, which never refuses a run.
  run.runStamp = run.plat.ModificationTime(file).value_or(platform::DateTime{});
  CloseStateFile(run, file);
}

void CheckRunGuard(run::Run& run) {
  if (run.stateFileCreated) return;
  if (!RunRefused(run.runStamp, run.plat.Now())) return;
  run::ReportAndExit(run, 7,
                     {{" Error; Trying to run within 24 hours of last operation!"},
                      {" Tolvane requires at least 24 hours between",
                       " each run, this safeguards against false ",
                       " accountancy and users being debited prematurly"},
                      {" Use /O option on command line to overide"}},
                     run::Closing::kUserFile);
}

void RefreshStateFile(run::Run& run) {
  const std::string name = StateFileName(run);
  run.plat.ClearAttributes(name);  // a hidden file cannot be created over
  platform::File file = run.plat.Create(name);
  if (file == platform::kNoFile) run::ShowUsage(run);
  run.plat.SetHidden(name);
  CloseStateFile(run, file);
}

}  // namespace accounting
