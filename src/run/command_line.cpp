// The defaults and the command line: each argument is cut to 20 characters, read as
// "/" + option letter + value, and the mode is decided once the last one is read.
#include "run/command_line.h"

#include <algorithm>

#include "platform/dos_path.h"

namespace run {
namespace {

constexpr std::size_t kArgumentRoom = 20;
constexpr std::size_t kLogNameRoom = 11;
constexpr std::int32_t kMaxLevel = 64000;
constexpr std::int32_t kMaxWarnDays = 365;
constexpr std::int32_t kMaxBoard = 200;
constexpr std::uint64_t kMaxDecimal = 2147483647;
constexpr std::uint64_t kMaxHex = 0xFFFFFFFF;

int DigitValue(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < base ? d : -1;
}

// A clamped level or day count; false when the value is not a number.
bool ReadClamped(std::string_view value, std::int32_t low, std::int32_t high,
                 std::int32_t& into) {
  std::optional<std::int32_t> n = ReadNumber(value);
  if (!n) return false;
  into = std::clamp(*n, low, high);
  return true;
}

bool ReadFlag(std::string_view value, FlagRef& ref) {
  return value.size() >= 3 && ParseFlagRef(value, ref);
}

bool ReadBoard(std::string_view value, std::uint8_t& boardNo) {
  std::optional<std::int32_t> n = ReadNumber(value);
  if (!n || *n > kMaxBoard) return false;
  boardNo = static_cast<std::uint8_t>(std::max(*n, 0));
  return true;
}

// A log name lives in the BBS system directory: anything that names a drive or another
// directory is refused, "/" included since it separates directories on this host too.
bool ReadLogName(std::string_view value, std::string& logName) {
  if (value.empty() || value.find_first_of("\\:/") != std::string_view::npos) return false;
  logName = std::string(value.substr(0, kLogNameRoom));
  return true;
}

// Applies one option; false when its value means the usage screen.
bool ApplyOption(char letter, std::string_view value, AccountOptions& o) {
  std::int32_t days = o.warnDays;
  switch (letter) {
    case 'E': return ReadFlag(value, o.enabledFlag);
    case 'W': return ReadFlag(value, o.warningFlag);
    case 'L': return ReadFlag(value, o.lowerFlag);
    case 'C': return ReadClamped(value, 0, kMaxLevel, o.cutoffLevel);
    case 'R': return ReadClamped(value, 0, kMaxLevel, o.reducedLevel);
    case 'D':
      if (!ReadClamped(value, 1, kMaxWarnDays, days)) return false;
      o.warnDays = static_cast<std::int16_t>(days);
      return true;
    case 'M': return ReadBoard(value, o.boardNo);
    case 'G': return ReadLogName(value, o.logName);
    case 'B': o.directVideo = false; return true;
    case 'O': o.override = true; return true;
    case 'Q': o.screenUpdates = false; return true;
    case 'N': o.mono = true; return true;
    default: return true;  // not an option of this program: ignored
  }
}

bool SameFlag(const FlagRef& a, const FlagRef& b) { return a.group == b.group && a.mask == b.mask; }

void ToMask(FlagRef& ref) { ref.mask = static_cast<std::int16_t>(BitMask(ref.mask)); }

// The steps run in this order, so a missing flag wins over a duplicated one.
CommandLineOutcome DecideMode(AccountOptions& o) {
  bool e = o.enabledFlag.Present(), w = o.warningFlag.Present(), l = o.lowerFlag.Present();
  if (e && !w && !l) {
    o.mailShot = true;
    o.override = true;
    ToMask(o.enabledFlag);
    return CommandLineOutcome::kValid;
  }
  if (!e || !w || !l) return CommandLineOutcome::kUsage;
  if (SameFlag(o.enabledFlag, o.warningFlag) || SameFlag(o.enabledFlag, o.lowerFlag) ||
      SameFlag(o.warningFlag, o.lowerFlag))
    return CommandLineOutcome::kDuplication;
  ToMask(o.enabledFlag);
  ToMask(o.warningFlag);
  ToMask(o.lowerFlag);
  return CommandLineOutcome::kValid;
}

}  // namespace

std::optional<std::int32_t> ReadNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  std::uint64_t limit = kMaxDecimal;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    limit = kMaxHex;
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    int d = DigitValue(text[i], base);
    if (d < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (value > limit) return std::nullopt;
  }
  // Eight hex digits with the top bit set are a negative number in two's complement.
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

bool ParseFlagRef(std::string_view text, FlagRef& ref) {
  char group = text.size() == 3 ? platform::UpperAscii(text[0]) : '\0';
  if (text.size() != 3 || text[1] != ',' || group < 'A' || group > 'D' || text[2] < '1' ||
      text[2] > '8') {
    ref.group = -1;
    return false;
  }
  ref.group = static_cast<std::int16_t>(group - 'A' + 1);
  ref.mask = static_cast<std::int16_t>(text[2] - '0');
  return true;
}

int BitMask(int bitNumber) {
  return bitNumber >= 1 && bitNumber <= 8 ? 1 << (bitNumber - 1) : bitNumber;
}

CommandLineResult ParseCommandLine(const AccountOptions& start,
                                   const std::vector<std::string>& args) {
  CommandLineResult result{CommandLineOutcome::kUsage, start, {}};
  if (args.empty()) {
    result.problem = "no options were given";
    return result;
  }
  for (const std::string& whole : args) {
    std::string_view arg = std::string_view(whole).substr(0, kArgumentRoom);
    if (arg.size() < 2 || arg[0] != '/') continue;
    if (!ApplyOption(platform::UpperAscii(arg[1]), arg.substr(2), result.options)) {
      result.problem = "the option " + std::string(arg) + " has a value that is not valid";
      return result;
    }
  }
  result.outcome = DecideMode(result.options);
  if (result.outcome == CommandLineOutcome::kUsage)
    result.problem = "the flags given are neither /E alone (MailShot mode) nor /E, /W and /L (account mode)";
  else if (result.outcome == CommandLineOutcome::kDuplication)
    result.problem = "two of /E, /W and /L name the same flag";
  return result;
}

platform::Result<AccountOptions> ReadCommandLine(const std::vector<std::string>& args) {
  CommandLineResult result = ParseCommandLine(AccountOptions{}, args);
  switch (result.outcome) {
    case CommandLineOutcome::kUsage: {
      return platform::Ending::Usage(result.problem);
    }
    case CommandLineOutcome::kDuplication:
      return platform::Ending::Report(platform::EndingName::kFlagDuplication, result.problem);
    case CommandLineOutcome::kValid: break;
  }
  return result.options;
}

}  // namespace run
