// The settings of a run, from the defaults and the command line.
#pragma once

#include <cstdint>
#include <string>

namespace accounting {

// One flag of a user record: group 1..4 (A..D) and, once the mode is decided, the
// bit's mask (before that, the bit number 1..8). group -1 means absent.
struct FlagRef {
  std::int16_t group = -1;
  std::int16_t mask = -1;
  bool Present() const { return group != -1; }
};

struct AccountOptions {
  FlagRef enabledFlag, warningFlag, lowerFlag;
  std::int32_t cutoffLevel = 20;
  std::int32_t reducedLevel = 5;
  std::int16_t warnDays = 21;
  std::string logName = "Tolvane.log";
  std::uint8_t boardNo = 0;  // 0: no board
  bool directVideo = true;
  bool override = false;
  bool screenUpdates = true;
  bool mono = false;
  bool mailShot = false;
};

}  // namespace accounting
