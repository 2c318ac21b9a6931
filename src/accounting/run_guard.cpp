#include "accounting/run_guard.h"

#include <cstring>
#include <cstdint>
#include <string>

#include "platform/bounded_wait.h"
#include "platform/host_text.h"

namespace accounting {

namespace {

constexpr std::int32_t kGuardWindowSeconds = 86340;  // one minute short of a day

// Day, hour, minute and second as one count; month and year do not enter it.
std::int32_t SecondsCount(const platform::DateTime& t) {
  return static_cast<std::int32_t>(t.day) * 86400 + static_cast<std::int32_t>(t.hour) * 3600 +
         static_cast<std::int32_t>(t.minute) * 60 + static_cast<std::int32_t>(t.second);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[(month - 1) % 12];
}

}  // namespace

platform::DateTime EarliestRunAllowed(const platform::DateTime& stamp, const platform::DateTime& now) {
  std::int32_t count = SecondsCount(stamp) + kGuardWindowSeconds + 1;
  platform::DateTime t{now.year, now.month, count / 86400, count % 86400 / 3600, count % 3600 / 60,
                       count % 60};
  if (t.day >= 1 && t.day <= DaysInMonth(now.year, now.month)) return t;
  // The month changes first, and a run in another month is never refused.
  return now.month == 12 ? platform::DateTime{now.year + 1, 1, 1, 0, 0, 0}
                         : platform::DateTime{now.year, now.month + 1, 1, 0, 0, 0};
}

bool RunRefused(const platform::DateTime& stamp, const platform::DateTime& now) {
  return SecondsCount(now) - SecondsCount(stamp) <= kGuardWindowSeconds &&
         now.month == stamp.month;
}

StateFile::StateFile(platform::Files& fs, platform::Clock& clock, platform::Environment& env,
                     const std::string& bbsDirectory)
    : fs_(fs), clock_(clock), env_(env), name_(bbsDirectory + "Tolvane.dat"), file_(fs) {}

// The lock goes with the descriptor, at the end of the process.
StateFile::~StateFile() { Withdraw(); }

void StateFile::Keep() {
  if (kept_) return;
  kept_ = true;
  if (created_ && locked_) fs_.DeleteOnInterrupt("");
}

void StateFile::Withdraw() {
  if (kept_ || !created_ || !locked_) return;
  kept_ = true;
  fs_.DeleteOnInterrupt("");
  if (platform::Checked(fs_, fs_.Delete(name_)))
    platform::WriteNote(env_, "could not remove " + fs_.HostPath(name_) +
                                       ", made by this night, which was not applied: the next run within a day needs /O");
}

platform::Stop StateFile::WaitForLock() {
  platform::Stop failed;
  const platform::Attempt attempt = platform::WaitBounded(
      [&] {
        platform::Result<bool> taken = file_.TryLock(0, 0);
        if (!taken.Ok()) {
          failed = taken.TheEnding();
          return platform::Attempt::kFailed;
        }
        return taken.Value() ? platform::Attempt::kTaken : platform::Attempt::kBusy;
      },
      [&](int milliseconds) { clock_.Sleep(milliseconds); });
  if (attempt == platform::Attempt::kTaken) return std::nullopt;
  if (attempt == platform::Attempt::kFailed) return failed;
  const std::string host = fs_.HostPath(name_);
  return platform::Ending::Report(platform::EndingName::kStateFileLocked, host + " stayed locked by another program");
}

// Opens or creates the file and takes its lock. A night that waited may find the file
// gone once it holds the lock (a first night that failed removes the file it made):
// the name then stands for another file or none, and is opened again.
platform::Stop StateFile::OpenAndLock() {
  constexpr int kRounds = 100;
  for (int round = 0;; ++round) {
    platform::Result<platform::OpenFile> opened = platform::OpenOrCreateFile(fs_, name_, created_);
    if (!opened.Ok()) {
      // A link, a FIFO or a directory in its place is a state file that cannot be made.
      return platform::Ending::Usage(platform::NotWritableText(fs_, opened.TheEnding().error, name_));
    }
    file_ = std::move(opened.Value());
    if (platform::Stop stop = WaitForLock()) return stop;
    if (file_.StillNamed(name_) || round == kRounds) break;
    file_.Close();
  }
  locked_ = true;
  if (created_) {
    fs_.SetHidden(name_);  // a failure here does not matter to the guard
    fs_.DeleteOnInterrupt(name_);
  }
  return std::nullopt;
}

platform::Stop StateFile::ReadStamp(bool create) {
  if (create) {
    if (platform::Stop stop = OpenAndLock()) return stop;
    ReadStampOf(file_);
    return std::nullopt;
  }
  platform::Result<platform::OpenFile> opened = platform::OpenToRead(fs_, name_);
  if (!opened.Ok()) {
    created_ = true;
    return std::nullopt;
  }
  ReadStampOf(opened.Value());
  return opened.Value().Close();
}

void StateFile::ReadStampOf(platform::OpenFile& file) {
  // An unreadable time gives month 0, which never refuses a run.
  stamp_ = file.ModificationTime().value_or(platform::DateTime{});
  exact_ = file.Stamp();
}

platform::Stop StateFile::Refresh() {
  if (!file_.IsOpen()) return platform::Ending::Usage();
  // The stamp is what keeps a retry from debiting again: it is on the disk (and so is
  // the entry of a file made tonight) before the new user file takes its place.
  platform::Stop failed = file_.TouchNow();
  if (!failed) failed = file_.Sync();
  if (!failed && created_) failed = platform::Checked(fs_, fs_.SyncDirectoryOf(name_));
  if (!failed) return std::nullopt;
  // The night stops here, so the stamp stays as the last good night left it.
  const platform::Error error = failed->error;
  SetBack();
  return platform::Ending::Usage("the stamp of " + fs_.HostPath(name_) + " could not be renewed (error " +
                                 std::to_string(error.code) + ", " + platform::ErrorReasonText(error) + ", " +
                                 error.operation + " " + error.path + "): the night was not applied and nobody was debited");
}

void StateFile::SetBack() {
  // Failing here leaves the fresh stamp, which only refuses a retry: nothing to report.
  if (!file_.IsOpen() || !exact_) return;
  if (!file_.SetStamp(*exact_)) file_.Sync();
}

platform::Stop CheckRunGuard(const StateFile& state, platform::Files& fs, platform::Clock& clock) {
  if (state.Created()) return std::nullopt;
  platform::DateTime now = clock.Now();
  if (!RunRefused(state.Stamp(), now)) return std::nullopt;
  platform::Ending ending = platform::Ending::Report(platform::EndingName::kRanToday);
  ending.errorLine = "the last good night ended " + platform::DateTimeText(state.Stamp()) + " (the time of " +
                      fs.HostPath(state.Name()) + "); a run is allowed from " +
                      platform::DateTimeText(EarliestRunAllowed(state.Stamp(), now));
  return ending;
}

}  // namespace accounting
