// The clock, waiting and the environment of the process on a POSIX host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// The local date and time (the TZ in force).
DateTime LocalNow();

// Waits the milliseconds (nothing for 0 or less), also when a signal comes in between.
void SleepMilliseconds(int milliseconds);

// The value of an environment variable; nullopt when it is not set.
std::optional<std::string> EnvironmentValue(std::string_view name);

}  // namespace platform
