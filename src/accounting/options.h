// The settings of a run, from the defaults and the command line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bbs/user_record.h"

namespace accounting {

using UserFlags = std::array<std::uint8_t, bbs::kUserFlagGroups>;

// One flag of a user record: group 1..4 (A..D) and, once the mode is decided, the
// bit's mask (before that, the bit number 1..8). group -1 means absent.
struct FlagRef {
  std::int16_t group = -1;
  std::int16_t mask = -1;
  bool Present() const { return group != -1; }

  // Whether the flag is set in the record's flags; an absent flag never is.
  bool IsRaisedIn(const UserFlags& flags) const { return InRange() && (flags[Index()] & mask) != 0; }
  // Sets or clears the flag; an absent flag changes nothing.
  void RaiseIn(UserFlags& flags) const {
    if (InRange()) flags[Index()] = static_cast<std::uint8_t>(flags[Index()] | mask);
  }
  void LowerIn(UserFlags& flags) const {
    if (InRange()) flags[Index()] = static_cast<std::uint8_t>(flags[Index()] & ~mask);
  }

 private:
  bool InRange() const { return group >= 1 && group <= static_cast<std::int16_t>(bbs::kUserFlagGroups); }
  std::size_t Index() const { return static_cast<std::size_t>(group - 1); }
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
