#include "accounting/run_guard.h"

#include <cstdint>
#include <string>

namespace accounting {

namespace {

constexpr std::int32_t kGuardWindowSeconds = 86340;  // one minute short of a day

// Day, hour, minute and second as one count; month and year do not enter it.
std::int32_t SecondsCount(const platform::DateTime& t) {
  return static_cast<std::int32_t>(t.day) * 86400 + static_cast<std::int32_t>(t.hour) * 3600 +
         static_cast<std::int32_t>(t.minute) * 60 + static_cast<std::int32_t>(t.second);
}

}  // namespace

bool RunRefused(const platform::DateTime& stamp, const platform::DateTime& now) {
  return SecondsCount(now) - SecondsCount(stamp) <= kGuardWindowSeconds &&
         now.month == stamp.month;
}

StateFile::StateFile(platform::Platform& platform, const std::string& bbsDirectory)
    : platform_(platform), name_(bbsDirectory + "Tolvane.dat") {}

platform::Stop StateFile::ReadStamp(bool create) {
  platform::File file = create ? platform_.Open(name_) : platform_.OpenForReading(name_);
  if (file == platform::kNoFile) {
    created_ = true;
    if (!create) return std::nullopt;
    file = platform_.Create(name_);
    if (file == platform::kNoFile) return platform::Ending::Usage();
    platform_.SetHidden(name_);  // a failure here does not matter to the guard
  }
  // An unreadable time gives month 0, which never refuses a run.
  stamp_ = platform_.ModificationTime(file).value_or(platform::DateTime{});
  exact_ = platform_.Stamp(file);
  if (!platform_.Close(file)) return platform::Ending::Failure(platform_.LastError());
  return std::nullopt;
}

platform::Stop StateFile::Refresh() {
  platform_.ClearAttributes(name_);  // a hidden file cannot be created over
  platform::File file = platform_.Create(name_);
  if (file == platform::kNoFile) return platform::Ending::Usage();
  platform_.SetHidden(name_);
  // The stamp is what keeps a retry from debiting again: it is on the disk (and so is
  // the entry of a file made tonight) before the new user file takes its place.
  bool durable = platform_.TouchNow(file) && platform_.Sync(file) &&
                 (!created_ || platform_.SyncDirectoryOf(name_));
  if (!durable) return platform_.Close(file), platform::Ending::Usage();
  if (!platform_.Close(file)) return platform::Ending::Failure(platform_.LastError());
  return std::nullopt;
}

void StateFile::SetBack() {
  // Failing here leaves the fresh stamp, which only refuses a retry: nothing to report.
  if (!exact_) return;
  platform::File file = platform_.Open(name_);
  if (file == platform::kNoFile) return;
  if (platform_.SetStamp(file, *exact_)) platform_.Sync(file);
  platform_.Close(file);
}

platform::Stop CheckRunGuard(const StateFile& state, platform::Platform& platform) {
  if (state.Created() || !RunRefused(state.Stamp(), platform.Now())) return std::nullopt;
  return platform::Ending::Report(7, {{" Error; Trying to run within 24 hours of last operation!"},
                                      {" Tolvane requires at least 24 hours between",
                                       " each run, this safeguards against false ",
                                       " accountancy and users being debited prematurly"},
                                      {" Use /O option on command line to overide"}});
}

}  // namespace accounting
