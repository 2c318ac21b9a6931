// Defaults, the command line, the mode decision and the usage screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/options.h"
#include "platform/console.h"
#include "platform/ending.h"

namespace run {

using accounting::AccountOptions;
using accounting::FlagRef;

// How a command line ends: valid options, the usage screen (6) or the duplication report (12).
enum class CommandLineOutcome { kValid, kUsage, kDuplication };

// The options read from the arguments over the given starting values, and the outcome;
// touches nothing else, so that every rule can be tried without ending a run.
struct CommandLineResult {
  CommandLineOutcome outcome = CommandLineOutcome::kUsage;
  AccountOptions options;
  std::string problem;  // what is wrong, for the line on standard error; "" when valid
};

// Reads the arguments over `start` and decides the mode; pure.
CommandLineResult ParseCommandLine(const AccountOptions& start,
                                   const std::vector<std::string>& args);
// The options from the defaults and the arguments; the usage screen (6) or the
// duplication report (12) when they are not valid.
platform::Result<AccountOptions> ReadCommandLine(const std::vector<std::string>& args);
// Fills ref from "A,1"-style text: group 1..4, mask the bit number 1..8; false (and
// group -1) when the text is not such a reference.
bool ParseFlagRef(std::string_view text, FlagRef& ref);
// The mask of bit number 1..8; any other number comes back unchanged.
int BitMask(int bitNumber);
// A signed 32-bit number in decimal or $hex, with optional leading blanks and sign.
std::optional<std::int32_t> ReadNumber(std::string_view text);
// Writes the usage screen at the cursor; false when the console failed.
bool WriteUsage(platform::Console& console);

}  // namespace run
