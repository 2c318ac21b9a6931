// The guard against two runs within a day: the time stamp of the state file Tolvane.dat.
#pragma once

#include <optional>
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
  // Renews the stamp and puts it on the disk, right before the swap (the usage screen
  // on failure, which the night shows once the swap is done).
  platform::Stop Refresh();
  // Puts back the stamp as read, after a refresh, when the swap then failed: the night
  // was not applied and the next one must not be refused for it.
  void SetBack();

 private:
  platform::Platform& platform_;
  std::string name_;
  bool created_ = false;
  platform::DateTime stamp_{};
  std::optional<platform::FileStamp> exact_;  // the stamp as read, to the nanosecond
};

// The report for 7 when a night now comes too soon after the stamp; a state file
// this night created never refuses it.
platform::Stop CheckRunGuard(const StateFile& state, platform::Platform& platform);
// True when a run at `now` is refused after a good run stamped `stamp`.
bool RunRefused(const platform::DateTime& stamp, const platform::DateTime& now);

}  // namespace accounting
