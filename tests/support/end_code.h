// The exit code a stage's ending carries.
#pragma once

#include <string>

#include "platform/ending.h"
#include "run/endings.h"

namespace testing_support {

// The ending's exit code, or -1 when the stage went on.
inline int EndCode(const platform::Stop& stop) { return stop ? stop->code : -1; }
template <typename T>
int EndCode(platform::Result<T>& result) {
  return result.Ok() ? -1 : result.TheEnding().code;
}

// The first line of a report ending, "" for any other.
inline std::string FirstReportLine(const platform::Stop& stop) {
  if (!stop) return "";
  const platform::ReportBody body = run::ReportBodyOf(*stop);
  if (body.empty() || body.front().empty()) return "";
  return body.front().front();
}

}  // namespace testing_support
