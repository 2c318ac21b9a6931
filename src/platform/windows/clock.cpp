/*
 * Turns Windows' clock, file times and environment into the program's own types. StampOf and
 * FileTimeOf undo each other through one shared epoch offset, while the local-time calls end in
 * FromSystemTime.
 */
#include "platform/windows/clock.h"

#include <cstdint>
#include <vector>

#include "platform/windows/text.h"

namespace platform {
namespace {

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochTicks = 116444736000000000LL;

DateTime FromSystemTime(const SYSTEMTIME& t) {
  return DateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace

DateTime LocalNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return FromSystemTime(now);
}

std::optional<DateTime> LocalTimeOf(const FILETIME& time) {
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  if (!FileTimeToSystemTime(&time, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return std::nullopt;
  return FromSystemTime(local);
}

FileStamp StampOf(const FILETIME& time) {
  std::int64_t ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                                 time.dwLowDateTime) - kEpochTicks;
  std::int64_t seconds = ticks / 10000000;
  std::int64_t rest = ticks % 10000000;
  // Division truncates toward zero, so times before 1970 need a step down: -1 tick gives 0 and -1,
  // then second -1 with 9999999 ticks, stored as 999999900 ns.
  if (rest < 0) rest += 10000000, --seconds;
  return FileStamp{seconds, static_cast<std::int32_t>(rest * 100)};
}

FILETIME FileTimeOf(FileStamp stamp) {
  // Nanoseconds short of a whole 100 ns tick are dropped.
  auto ticks = static_cast<std::uint64_t>(stamp.seconds * 10000000 + stamp.nanoseconds / 100 + kEpochTicks);
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

std::optional<std::string> EnvironmentValue(std::string_view name) {
  const std::wstring wide = Widened(name);
  // The sizing call counts the terminating null and the second does not: "abc" gives n = 4, then
  // got = 3.
  DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) {
    // Set and empty, or not set at all.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::vector<wchar_t> value(n);
  DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  // A value that grew between the calls returns the size it needs, and the buffer is not used.
  if (got == 0 || got >= n) return std::nullopt;
  return Narrowed(std::wstring_view(value.data(), got));
}

}  // namespace platform
