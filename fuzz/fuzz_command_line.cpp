// The command-line reader over arbitrary argument lists (the input split at NUL bytes):
// it either ends the run or leaves options inside their documented ranges.
#include <bit>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "run/command_line.h"

namespace {

// The default -1 in either field fails the lower bounds, so an absent flag is never valid. The
// lower bound on the mask also runs before the cast, which keeps a negative value from turning
// into a large unsigned one. Mask 128 passes; 3 fails because it has two bits set.
bool MaskValid(const accounting::FlagRef& f) {
  return f.group >= 1 && f.group <= 4 && f.mask >= 1 && f.mask <= 128 &&
         std::has_single_bit(static_cast<unsigned>(f.mask));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Starting with one empty string keeps args.back() valid from the first byte, so empty input
  // still gives one empty argument. A NUL seen at 64 arguments opens the 65th and ends the loop,
  // dropping the remaining input.
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size && args.size() <= 64; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back().push_back(static_cast<char>(data[i]));
  }
  platform::Result<accounting::AccountOptions> read = run::ReadCommandLine(args);
  if (!read.Ok()) {
    int code = read.TheEnding().code;
    fuzzing::Require(code == 6 || code == 12, "the command line ends only with 6 or 12");
    return 0;
  }
  const accounting::AccountOptions& o = read.Value();
  fuzzing::Require(MaskValid(o.enabledFlag), "enabled flag decided");
  if (o.mailShot) {
    fuzzing::Require(!o.warningFlag.Present() && !o.lowerFlag.Present() && o.override,
                     "MailShot mode has only /E and overrides the guard");
  } else {
    fuzzing::Require(MaskValid(o.warningFlag) && MaskValid(o.lowerFlag), "account mode flags");
    auto same = [](const accounting::FlagRef& a, const accounting::FlagRef& b) {
      return a.group == b.group && a.mask == b.mask;
    };
    // Derate raises the lower flag and then clears the warning flag, so a shared bit would undo
    // its own mark. Equal masks in different groups are still different flags.
    fuzzing::Require(!same(o.enabledFlag, o.warningFlag) && !same(o.enabledFlag, o.lowerFlag) &&
                         !same(o.warningFlag, o.lowerFlag),
                     "account mode flags differ");
  }
  fuzzing::Require(o.cutoffLevel >= 0 && o.cutoffLevel <= 64000, "cut-off in range");
  fuzzing::Require(o.reducedLevel >= 0 && o.reducedLevel <= 64000, "reduced level in range");
  fuzzing::Require(o.warnDays >= 1 && o.warnDays <= 365, "warning days in range");
  fuzzing::Require(o.boardNo <= 200, "board in range");
  fuzzing::Require(!o.logName.empty() && o.logName.size() <= 11 &&
                       o.logName.find_first_of("\\:") == std::string::npos,
                   "log name valid");
  return 0;
}
