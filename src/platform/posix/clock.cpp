/*
 * Stateless wrappers that turn the C library's time, sleep and environment calls into the
 * platform's own types.
 */
#include "platform/posix/clock.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace platform {

DateTime LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&t, &local);
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  // 1500 gives 1 s and 500000000 ns; nanosleep rejects a nanosecond part of a full second.
  struct timespec left {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep stores the unslept time in left, so the wait resumes instead of
  // restarting.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::optional<std::string> EnvironmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  // Copied, since a later setenv may invalidate the pointer.
  return std::string(value);
}

}  // namespace platform
