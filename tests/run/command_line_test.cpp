/*
 * Feeds argument lists to the command line reader and compares the outcome and the options that
 * come back, then tests the number, flag and bit helpers on their own. Most checks are table rows
 * run by a loop, each under a trace that prints its input, so a failure names its row. The last
 * two tests go through ReadCommandLine and RunProgram with a fake platform, which records console
 * output, sounds and log lines, to show what a good or bad command line does to the run as a
 * whole.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "run/night.h"
#include "support/fake_platform.h"

namespace {

using accounting::AccountOptions;
using run::CommandLineOutcome;
using accounting::FlagRef;

constexpr auto kValid = CommandLineOutcome::kValid;
constexpr auto kUsage = CommandLineOutcome::kUsage;
constexpr auto kDuplication = CommandLineOutcome::kDuplication;

// Compares the mask, not the bit number typed: /LA,3 is expected as group 1, mask 4.
void Flag(const FlagRef& ref, int group, int mask) {
  EXPECT_EQ(ref.group, group);
  EXPECT_EQ(ref.mask, mask);
}
// A flag that was not given keeps -1 in both fields, so group 0 or mask 0 would fail here.
void Absent(const FlagRef& ref) { Flag(ref, -1, -1); }

struct Case {
  std::vector<std::string> args;
  CommandLineOutcome outcome;
  // Rows without a check of their own get this empty one, so the loop can call it without testing
  // for an empty std::function, which would throw.
  std::function<void(const AccountOptions&)> check = [](const AccountOptions&) {};
};

// The brackets keep blanks inside an argument visible: "/EA,1" and "/R 7" show as [/EA,1] [/R 7].
std::string Show(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : " ") + ("[" + a + "]");
  return s.empty() ? "(none)" : s;
}

TEST(CommandLine, EveryRuleOfTheArguments) {
  // A row expects either /E alone or all of /E, /W and /L; two of them are a usage error. Numbers
  // out of range are mostly pulled to the nearest limit: /C and /R to 0 to 64000, /D to 1 to 365,
  // and a negative /M to 0, but /M above 200 is refused. /C$FFFFFFFF reads as -1 and so ends at 0.
  // When an option is repeated the later one counts, yet one malformed /E spoils the line even
  // after a good one.
  const std::vector<Case> cases = {
      {{"/EA,1"}, kValid,
       [](const AccountOptions& o) {
         EXPECT_TRUE(o.mailShot);
         // Override comes on with /E alone, although no /O was given; with all three flags it
         // stays off unless asked for.
         EXPECT_TRUE(o.override);
         Flag(o.enabledFlag, 1, 1);
         Absent(o.warningFlag);
         Absent(o.lowerFlag);
       }},
      {{"/EA,1", "/C20", "/M2"}, kValid,
       [](const AccountOptions& o) {
         EXPECT_TRUE(o.mailShot);
         EXPECT_EQ(o.cutoffLevel, 20);
         EXPECT_EQ(o.boardNo, 2);
       }},
      {{"/ea,1", "/wa,2", "/la,3"}, kValid,
       [](const AccountOptions& o) {
         EXPECT_FALSE(o.mailShot);
         EXPECT_FALSE(o.override);
         Flag(o.enabledFlag, 1, 1);
         Flag(o.warningFlag, 1, 2);
         Flag(o.lowerFlag, 1, 4);
         // Everything not given keeps its default.
         EXPECT_EQ(o.cutoffLevel, 20);
         EXPECT_EQ(o.reducedLevel, 5);
         EXPECT_EQ(o.warnDays, 21);
         EXPECT_EQ(o.logName, "Tolvane.log");
         EXPECT_EQ(o.boardNo, 0);
         EXPECT_TRUE(o.directVideo);
         EXPECT_TRUE(o.screenUpdates);
         EXPECT_FALSE(o.mono);
       }},
      {{"/EB,8", "/WC,5", "/LD,6"}, kValid,
       [](const AccountOptions& o) {
         // Letters A to D give groups 1 to 4, and bit n gives mask 1 << (n - 1): B,8 is group 2,
         // mask 128.
         Flag(o.enabledFlag, 2, 128);
         Flag(o.warningFlag, 3, 16);
         Flag(o.lowerFlag, 4, 32);
       }},
      {{"/EA,1", "/WA,2"}, kUsage},
      {{"/EA,1", "/LA,3"}, kUsage},
      {{"/WA,2", "/LA,3"}, kUsage},
      {{"/WA,2"}, kUsage},
      {{"/EA,1", "/WA,1", "/LB,1"}, kDuplication},
      {{"/EA,1", "/WB,1", "/LA,1"}, kDuplication},
      {{"/EA,1", "/WA,2", "/LA,2"}, kDuplication},
      {{"/EA,1", "/WB,1", "/LA,2"}, kValid},  // same bit, other group: different flags
      {{"/EA,1", "/WA,1"}, kUsage},           // the missing /L is found first
      {{"/EA,1", "/EB,2", "/WA,2", "/LA,3"}, kValid,
       [](const AccountOptions& o) { Flag(o.enabledFlag, 2, 2); }},
      {{"/EA,1", "/EX,2", "/WA,2", "/LA,3"}, kUsage},
      {{"/EA,1", "/E"}, kUsage},
      {{"/EA,1", "/EA,12"}, kUsage},
      {{"/EA,1", "/C-5"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.cutoffLevel, 0); }},
      {{"/EA,1", "/C99999"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.cutoffLevel, 64000); }},
      {{"/EA,1", "/C$14"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.cutoffLevel, 20); }},
      {{"/EA,1", "/C$FFFFFFFF"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.cutoffLevel, 0); }},
      {{"/EA,1", "/C"}, kUsage},
      {{"/EA,1", "/C2x"}, kUsage},
      {{"/EA,1", "/R-1"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.reducedLevel, 0); }},
      {{"/EA,1", "/R70000"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.reducedLevel, 64000); }},
      {{"/EA,1", "/R 7"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.reducedLevel, 7); }},
      {{"/EA,1", "/R"}, kUsage},
      {{"/EA,1", "/D0"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.warnDays, 1); }},
      {{"/EA,1", "/D-3"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.warnDays, 1); }},
      {{"/EA,1", "/D500"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.warnDays, 365); }},
      {{"/EA,1", "/D2147483647"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.warnDays, 365); }},
      {{"/EA,1", "/Dten"}, kUsage},
      {{"/EA,1", "/M0"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.boardNo, 0); }},
      {{"/EA,1", "/M2", "/M-1"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.boardNo, 0); }},
      {{"/EA,1", "/M200"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.boardNo, 200); }},
      {{"/EA,1", "/M$C8"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.boardNo, 200); }},
      {{"/EA,1", "/M201"}, kUsage},
      {{"/EA,1", "/M456"}, kUsage},  // never wraps into a byte
      {{"/EA,1", "/M"}, kUsage},
      {{"/EA,1", "/Gsub\\x.log"}, kUsage},
      {{"/EA,1", "/Gc:x.log"}, kUsage},
      {{"/EA,1", "/Gsub/x.log"}, kUsage},
      {{"/EA,1", "/G/etc"}, kUsage},
      {{"/EA,1", "/G"}, kUsage},
      {{"/EA,1", "/Gnight.log"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.logName, "night.log"); }},
      {{"/EA,1", "/Gverylongname.log"}, kValid,
       [](const AccountOptions& o) { EXPECT_EQ(o.logName, "verylongnam"); }},
      // Cut to 20 characters before reading: the 21st character is never seen.
      {{"/EA,1", "/Gabcdefghijklmnopqr\\"}, kValid,
       [](const AccountOptions& o) { EXPECT_EQ(o.logName, "abcdefghijk"); }},
      {{"/EA,1", "/C                 5x"}, kValid, [](const AccountOptions& o) { EXPECT_EQ(o.cutoffLevel, 5); }},
      {{"/EA,1", "/C                 x5"}, kUsage},
      {{"/EA,1", "/Quiet", "/Bios", "/Override", "/Nocolour"}, kValid,
       [](const AccountOptions& o) {
         // Only the letter after the slash selects these switches, so /Quiet does the same as /q
         // in the next row.
         EXPECT_FALSE(o.screenUpdates);
         EXPECT_FALSE(o.directVideo);
         EXPECT_TRUE(o.override);
         EXPECT_TRUE(o.mono);
       }},
      {{"/ea,1", "/wa,2", "/la,3", "/o", "/q", "/b", "/n"}, kValid,
       [](const AccountOptions& o) {
         EXPECT_FALSE(o.mailShot);
         // With three flags given, this can come only from /o.
         EXPECT_TRUE(o.override);
         EXPECT_FALSE(o.screenUpdates);
         EXPECT_FALSE(o.directVideo);
         EXPECT_TRUE(o.mono);
       }},
      {{"/X", "/", "-Q", "Q", "EA,1"}, kUsage},
      {{"/EA,1", "/Zjunk", "/?", "/1", "/", "EA,9"}, kValid,
       [](const AccountOptions& o) { Flag(o.enabledFlag, 1, 1); }},
      {{}, kUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args));
    // Each row starts from fresh default options, so nothing set by one row reaches the next.
    run::CommandLineResult r = run::ParseCommandLine(AccountOptions{}, c.args);
    EXPECT_EQ(r.outcome, c.outcome);
    // The options are looked at only after a valid outcome; a row that wrongly fails reports just
    // its outcome.
    if (r.outcome == kValid) c.check(r.options);
  }
}

TEST(CommandLine, ReadNumber) {
  struct N {
    const char* text;
    std::optional<std::int32_t> value;
  };
  // Leading blanks are accepted, trailing ones are not, and a sign goes before the $. Decimal
  // digits may not exceed 2147483647, so -2147483648 is refused although it fits the type.
  // Hexadecimal takes any 32-bit pattern as two's complement: $80000000 gives INT_MIN and
  // $FFFFFFFF gives -1. Leading zeros do not count towards the size, as $000000014 shows.
  const std::vector<N> cases = {
      {"20", 20}, {"  20", 20}, {"+20", 20}, {"-5", -5}, {"007", 7},
      {"2147483647", INT_MAX}, {"-2147483647", -INT_MAX},
      {"2147483648", std::nullopt}, {"-2147483648", std::nullopt}, {"99999999999", std::nullopt},
      {"$14", 20}, {"$ff", 255}, {"$Ff", 255}, {"-$14", -20}, {"$7FFFFFFF", INT_MAX},
      {"$FFFFFFFF", -1}, {"$80000000", INT_MIN}, {"$000000014", 20},
      {"$100000000", std::nullopt},
      {"", std::nullopt}, {"   ", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
      {"$", std::nullopt}, {"-$", std::nullopt}, {"2x", std::nullopt}, {"20 ", std::nullopt},
      {"- 5", std::nullopt}, {"$-5", std::nullopt}, {"$g", std::nullopt}, {"1e3", std::nullopt},
      {"ff", std::nullopt}, {"--5", std::nullopt}, {"$$1", std::nullopt},
  };
  for (const N& c : cases) {
    SCOPED_TRACE(std::string("[") + c.text + "]");
    EXPECT_EQ(run::ReadNumber(c.text), c.value);
  }
}

TEST(CommandLine, ParseFlagRef) {
  struct F {
    const char* text;
    int group, bit;  // group -1: failure
  };
  const std::vector<F> cases = {
      {"A,1", 1, 1}, {"b,8", 2, 8}, {"d,5", 4, 5}, {"C,3", 3, 3},
      {"A,0", -1, 0}, {"A,9", -1, 0}, {"E,1", -1, 0}, {"A;1", -1, 0}, {"A,12", -1, 0},
      {"A", -1, 0}, {"", -1, 0}, {"1,A", -1, 0}, {",A1", -1, 0}, {"A,a", -1, 0},
  };
  for (const F& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from a filled-in reference proves that a failure overwrites the group with -1
    // instead of leaving the old 2.
    FlagRef ref{2, 3};
    bool ok = run::ParseFlagRef(c.text, ref);
    EXPECT_EQ(ok, c.group != -1);
    EXPECT_EQ(ref.group, c.group);
    if (ok) {
      // At this stage the mask field still holds the plain bit number, 5 for "d,5";
      // ParseCommandLine's results hold the converted mask, 16 for /WC,5.
      EXPECT_EQ(ref.mask, c.bit);
    }
  }
}

// Numbers outside 1 to 8 come back unchanged, so -1, the mark of an absent flag, survives the
// conversion.
TEST(CommandLine, BitMask) {
  for (int bit = 1; bit <= 8; ++bit) EXPECT_EQ(run::BitMask(bit), 1 << (bit - 1));
  EXPECT_EQ(run::BitMask(0), 0);
  EXPECT_EQ(run::BitMask(9), 9);
  EXPECT_EQ(run::BitMask(-1), -1);
}

// The program starts from the defaults and sends everything before the status screen
// through the video service.
TEST(CommandLine, StartsFromTheDefaultsAndSendsOutputThroughTheVideoService) {
  testing_support::FakePlatform fake;
  // Set to true beforehand, so the false found after the run must be the program's doing.
  fake.TheConsole().SetDirectVideo(true);
  EXPECT_EQ(run::RunProgram(fake, {"/EA,1", "/WA,2", "/LA,3"}), 1);  // RA is not set
  EXPECT_FALSE(fake.TheConsole().DirectVideo());
  platform::Result<AccountOptions> read = run::ReadCommandLine({"/EA,1"});
  ASSERT_TRUE(read.Ok());
  EXPECT_EQ(read.Value().boardNo, 0);
  EXPECT_EQ(read.Value().logName, "Tolvane.log");
}

// Only a wrong command line ends the run; the usage screen has no beep, the duplication
// report has, and neither touches a file.
TEST(CommandLine, ReadCommandLineEndsTheRunOnlyWhenTheOptionsAreWrong) {
  testing_support::FakePlatform fake;
  platform::Result<AccountOptions> read = run::ReadCommandLine({"/EA,1", "/WA,2", "/LA,3", "/M5"});
  ASSERT_TRUE(read.Ok());
  EXPECT_EQ(read.Value().boardNo, 5);
  Flag(read.Value().lowerFlag, 1, 4);
  EXPECT_TRUE(fake.consoleOutput.empty());

  // Both runs share one fake, so the silence has to be checked before the second run adds its
  // beep.
  EXPECT_EQ(run::RunProgram(fake, {}), 6);
  EXPECT_TRUE(fake.sounds.empty());  // the usage screen has no beep
  // /E and /W both name group 1, bit 1; /L differs, and two equal flags are enough for this
  // ending.
  EXPECT_EQ(run::RunProgram(fake, {"/EA,1", "/WA,1", "/LA,3"}), 12);
  EXPECT_EQ(fake.sounds.size(), 1u);
  // No file was touched; each ending has its line on standard error.
  EXPECT_EQ(fake.log, (std::vector<std::string>{"WriteErrorLine Tolvane: no options were given",
                                                "WriteErrorLine Tolvane: two of /E, /W and /L name the same flag"}));
}

}  // namespace
