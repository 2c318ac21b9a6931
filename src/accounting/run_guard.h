// The guard against two runs within a day: the time stamp of the state file Tolvane.dat.
#pragma once

#include <string>

#include "platform/ending.h"
#include "platform/platform.h"

namespace accounting {

// Owns the state file of the night: its stamp as read, and its renewal.
class StateFile {
 public:
  // The file in the BBS system directory.
  StateFile(platform::Platform& platform, const std::string& bbsDirectory);

  // Opens the file and reads its stamp, creating it when it is absent (the usage screen
  // when it cannot be created). With create false a missing file is only noted.
  platform::Stop ReadStamp(bool create = true);
  // True when this night found no state file (and created it, unless told not to).
  bool Created() const { return created_; }
  const platform::DateTime& Stamp() const { return stamp_; }
  // The file's DOS name.
  const std::string& Name() const { return name_; }
  // Renews the stamp at the end of a good night (the usage screen on failure).
  platform::Stop Refresh();

 private:
  platform::Platform& platform_;
  std::string name_;
  bool created_ = false;
  platform::DateTime stamp_{};
};

// The report for 7 when a night now comes too soon after the stamp; a state file
// this night created never refuses it.
platform::Stop CheckRunGuard(const StateFile& state, platform::Platform& platform);
// True when a run at `now` is refused after a good run stamped `stamp`.
bool RunRefused(const platform::DateTime& stamp, const platform::DateTime& now);
// The first second from which a run refused at `now` is allowed, as RunRefused counts:
// 86,341 seconds after the stamp in now's month, or the first second of the next month
// when that comes sooner.
platform::DateTime EarliestRunAllowed(const platform::DateTime& stamp, const platform::DateTime& now);

}  // namespace accounting
