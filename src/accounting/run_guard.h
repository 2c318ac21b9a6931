// The guard against two runs within a day: the time stamp of the state file Tolvane.dat.
#pragma once

#include <optional>
#include <string>

#include "platform/ending.h"
#include "platform/open_file.h"
#include "platform/platform.h"

namespace accounting {

// Owns the state file of the night: open and locked from the reading of its stamp to
// the end of the process, so that only one night runs at a time.
class StateFile {
 public:
  // The file in the BBS system directory.
  StateFile(platform::Files& fs, platform::Clock& clock, platform::Environment& env, const std::string& bbsDirectory);
  ~StateFile();
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;

  // Opens the file (never through a link), creating it when it is absent, waits for its
  // lock (14 past the bounded wait) and reads its stamp; the usage screen when it cannot
  // be opened or created. With create false a missing file is only noted, and an
  // existing one is read without the lock.
  platform::Stop ReadStamp(bool create = true);
  // True when this night found no state file (and created it, unless told not to).
  bool Created() const { return created_; }
  const platform::DateTime& Stamp() const { return stamp_; }
  // The file's DOS name.
  const std::string& Name() const { return name_; }
  // Renews the stamp and puts it on the disk, before the swap; on failure the stamp is
  // set back and the ending is the usage screen with a line saying nobody was debited.
  platform::Stop Refresh();
  // Puts back the stamp as read, after a refresh, when the swap then failed: the night
  // was not applied and the next one must not be refused for it.
  void SetBack();
  // The night was applied (USERS.BBS replaced): the state file stays, whatever follows.
  void Keep();
  // The night ends without being applied. A state file this night made is removed
  // again, still under its lock, so that the retry is a first night too and not refused;
  // one that existed keeps the stamp it had. Also on the way out of the process.
  void Withdraw();

 private:
  platform::Stop WaitForLock();
  platform::Stop OpenAndLock();
  void ReadStampOf(platform::OpenFile& file);

  platform::Files& fs_;
  platform::Clock& clock_;
  platform::Environment& env_;
  std::string name_;
  platform::OpenFile file_;
  bool created_ = false;
  bool locked_ = false;
  bool kept_ = false;
  platform::DateTime stamp_{};
  std::optional<platform::FileStamp> exact_;  // the stamp as read, to the nanosecond
};

// The report for 7 when a night now comes too soon after the stamp; a state file
// this night created never refuses it.
platform::Stop CheckRunGuard(const StateFile& state, platform::Files& fs, platform::Clock& clock);
// True when a run at `now` is refused after a good run stamped `stamp`.
bool RunRefused(const platform::DateTime& stamp, const platform::DateTime& now);
// The first second from which a run refused at `now` is allowed, as RunRefused counts:
// 86,341 seconds after the stamp in now's month, or the first second of the next month
// when that comes sooner.
platform::DateTime EarliestRunAllowed(const platform::DateTime& stamp, const platform::DateTime& now);

}  // namespace accounting
