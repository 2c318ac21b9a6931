// The clock and the environment of the process on a Windows host.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// The local date and time, as the DOS clock gives it.
DateTime LocalNow();
// A file time (UTC) as local time under the time zone's rules for that date; nullopt
// when it cannot be converted.
std::optional<DateTime> LocalTimeOf(const FILETIME& time);
// A file time as seconds and nanoseconds since 1970-01-01 UTC, and back.
FileStamp StampOf(const FILETIME& time);
FILETIME FileTimeOf(FileStamp stamp);

// The value of an environment variable; nullopt when it is not set.
std::optional<std::string> EnvironmentValue(std::string_view name);

}  // namespace platform
