// The activity log: one dated line for every de-rated user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ending.h"
#include "platform/platform.h"

namespace output {

// Owns the open log file of the night.
class ActivityLog {
 public:
  ActivityLog(platform::Platform& platform, std::string dosName);
  ~ActivityLog();
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;

  // Opens the log for appending (cutting a trailing end-of-file mark), or creates it
  // with its header; the usage screen when neither works.
  platform::Stop Open();
  // Appends "> date time  User nnnn :- name has been de-rated." with CR LF.
  platform::Stop LogDerating(std::int32_t userNumber, std::string_view name);
  // Appends "> date time  User nnnn :- name is online on node N: left for the next
  // night" with CR LF.
  platform::Stop LogLeftOnline(std::int32_t userNumber, std::string_view name, int node);
  // Syncs and closes the log when it is open.
  platform::Stop Close();
  const std::string& Name() const { return name_; }

 private:
  platform::Stop WriteText(std::string_view text);
  platform::Stop PositionForAppending();
  platform::Stop WriteHeader();

  platform::Platform& platform_;
  std::string name_;
  platform::File file_ = platform::kNoFile;
};

// "User nnnn :- name " as the log's lines name a user.
std::string UserText(std::int32_t userNumber, std::string_view name);
// The line of a user left alone for being online, without its date and line end.
std::string LeftOnlineText(std::int32_t userNumber, std::string_view name, int node);
// The log's line of a user left alone for being online, without its line end.
std::string LeftOnlineLine(const platform::DateTime& date, const platform::DateTime& time,
                           std::int32_t userNumber, std::string_view name, int node);
// The de-rating line without its line end.
std::string DeratingLine(const platform::DateTime& date, const platform::DateTime& time,
                         std::int32_t userNumber, std::string_view name);

}  // namespace output
