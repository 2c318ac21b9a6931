// The activity log: one dated line for every de-rated user, and for every record
// merged with another program's change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ending.h"
#include "platform/open_file.h"
#include "platform/platform.h"

namespace output {

// Owns the open log file of the night.
class ActivityLog {
 public:
  ActivityLog(platform::Files& fs, platform::Clock& clock, std::string dosName);
  ~ActivityLog();
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;

  // Opens the log for appending (cutting a trailing end-of-file mark), or creates it
  // with its header; the usage screen when neither works.
  platform::Stop Open();
  // Appends "> date time  User nnnn :- name has been de-rated." with CR LF.
  platform::Stop LogDerating(std::int32_t userNumber, std::string_view name);
  // Appends "> date time  User nnnn :- name was changed by another program; merged."
  platform::Stop LogMerged(std::int32_t userNumber, std::string_view name);
  // Appends "> date time  User nnnn :- name is online on node N: left for the next
  // night" with CR LF.
  platform::Stop LogLeftOnline(std::int32_t userNumber, std::string_view name, int node);
  // Puts what was written on the disk, the log staying open for more lines.
  platform::Stop Sync();
  // Syncs (unless nothing was written since the last Sync) and closes the log when it
  // is open.
  platform::Stop Close();
  const std::string& Name() const { return name_; }

 private:
  platform::Stop WriteText(std::string_view text);
  // One dated line from one reading of the clock, so a line written at midnight keeps
  // its day.
  platform::Stop WriteLine(std::string_view text);
  platform::Stop PositionForAppending();
  platform::Stop WriteHeader();

  platform::Files& fs_;
  platform::Clock& clock_;
  std::string name_;
  platform::OpenFile file_;
  std::int64_t end_ = 0;  // where the next line goes
  bool unsynced_ = true;  // written (or cut) since it was opened or last synced
};

// "User nnnn :- name " as the log's lines name a user, the name's control bytes as "?".
std::string UserText(std::int32_t userNumber, std::string_view name);
// The line of a user left alone for being online, without its date and line end.
std::string LeftOnlineText(std::int32_t userNumber, std::string_view name, int node);
// A log line as written at `when`, without its line end: "> date time  text".
std::string DatedLine(const platform::DateTime& when, std::string_view text);
// The de-rating line's text: "User nnnn :- name has been de-rated."
std::string DeratingText(std::int32_t userNumber, std::string_view name);

}  // namespace output
