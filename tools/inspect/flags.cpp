/*
 * Carries flags between the three forms the inspector meets: the command line's "A,1", the mask
 * held in the options and the text shown to the reader. ReadAccountability goes from the command
 * line to the mask and FlagName goes back, so the two must agree on how a bit is numbered.
 */
#include "flags.h"

#include <algorithm>

#include "bbs_files.h"
#include "output/status_screen.h"
#include "platform/dos_path.h"
#include "run/command_line.h"

namespace inspect {

Outcome<std::vector<std::string>> ReadAccountability(const std::vector<std::string>& args,
                                                     accounting::AccountOptions& options) {
  std::vector<std::string> rest;
  for (const std::string& arg : args) {
    // Anything that is not a slash and a letter gets 0 and falls through to rest. Lower case works
    // as well: "/ea,1" is read as "/EA,1".
    char letter = arg.size() >= 2 && arg[0] == '/' ? platform::UpperAscii(arg[1]) : 0;
    std::string value = arg.size() > 2 ? arg.substr(2) : "";
    if (letter == 'E') {
      accounting::FlagRef ref;
      if (!run::ParseFlagRef(value, ref))
        return Failure{kExitUsage, "not a flag reference: " + arg + " (use /E<group A..D>,<bit 1..8>)"};
      // ParseFlagRef leaves a bit number in mask, and it is replaced by the mask here. FlagName
      // expects 1 << (bit - 1), so bit 3 is held as 4.
      ref.mask = static_cast<std::int16_t>(run::BitMask(ref.mask));
      options.enabledFlag = ref;
    } else if (letter == 'C') {
      std::optional<std::int32_t> n = run::ReadNumber(value);
      if (!n) return Failure{kExitUsage, "not a number: " + arg};
      // A number out of range is pulled in rather than refused: 70000 becomes 64000.
      options.cutoffLevel = std::clamp<std::int32_t>(*n, 0, 64000);
    } else {
      rest.push_back(arg);
    }
  }
  return rest;
}

std::string FlagGroupsMoved(const bbs::UserRecord& before, const bbs::UserRecord& after) {
  std::string b = output::FlagsText(before), a = output::FlagsText(after), text;
  for (std::size_t g = 0; g < 4; ++g) {
    if (before.flags[g] == after.flags[g]) continue;
    if (!text.empty()) text += ", ";
    // Groups start 10 characters apart in the flags text, so group C is the 8 characters from 20.
    text += std::string(1, static_cast<char>('A' + g)) + " " + b.substr(g * 10, 8) + " -> " +
            a.substr(g * 10, 8);
  }
  return text;
}

std::string FlagName(const accounting::FlagRef& flag) {
  if (!flag.Present()) return "";
  // Counts up until the bit fits the mask: 4 is reached at bit 3. Groups count from 1, so group 1
  // is 'A'.
  int bit = 1;
  while (bit < 8 && (1 << (bit - 1)) != flag.mask) ++bit;
  return std::string(1, static_cast<char>('A' + flag.group - 1)) + "," + std::to_string(bit);
}

}  // namespace inspect
