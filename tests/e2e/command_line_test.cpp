// The command line through the built binary: the usage screen and the duplication report
// byte for byte as a batch job sees them (standard output a pipe, so plain text in UTF-8).
#include <gtest/gtest.h>

#include "e2e/tree_snapshot.h"
#include "support/bbs_fixture.h"
#include "support/run_binary.h"

namespace {

using testing_support::FixtureBbs;
using testing_support::RunProcess;
using testing_support::TreeSnapshot;

const char* const kUsage =
    "\u25A0 Tolvane subscription accounting v1.1  Help and manual: man tolvane\n"
    "\n"
    "  Tolvane /E[Group],[Bit] /W[Group],[Bit] /L[Group],[Bit]\n"
    "          /C[Cut_off_security_level] /R[Reduced_security_level]\n"
    "          /D[Days] /G[Log_name] /M[Message_board] /B /O /Q /N\n"
    "\n"
    "Account  Mode - Tolvane /EA,1 /WA,2 /LA,3 /C20 /R5 /D10 /Gcutoff.log /M2\n"
    "MailShot Mode - Tolvane /EA,1 /C20 /M2\n"
    "\n"
    "      Group = Flag group A..D\n"
    "      Bit   = Flag bit   1..8\n"
    "      /E    = Account enabled flag, this must be set for an accountable user\n"
    "      /W    = Warning flag based on /D[Days] left - Tolvane Adjusted\n"
    "      /L    = Security level lowered flag         - Tolvane Adjusted\n"
    "      /C    = Cut off security level, max. level Tolvane will have effect\n"
    "      /R    = New reduced security level after expiry of credits\n"
    "      /D    = The number of credits/days before the warning flag is activated\n"
    "      /G    = Use an alternative log file (Default = Tolvane.log)\n"
    "      /B    = Use BIOS instead of direct video writes\n"
    "      /O    = Override the over-run protection\n"
    "      /Q    = Run in Quiet mode, no screen updates\n"
    "      /M    = Message Board No. where the warning messages are placed (Local)\n"
    "      /N    = Non-Colour, Monochrome mode\n";

// Differs from the opening of the usage screen: an empty line comes first and a blank follows the
// version. The text must match the program's output byte for byte, spelling included.
const char* const kDuplication =
    "\n"
    "\u25A0 Tolvane subscription accounting v1.1 \n"
    "\n"
    "\u25A0 Error; Flag Assignment Duplication!\n"
    "\n"
    "\u25A0 Please make sure that all flags are\n"
    "\u25A0 unique, otherwise random results could\n"
    "\u25A0 have arrisen.\n"
    "\n";

// A complete BBS, so that only the command line can be what stops the run.
struct Bbs {
  FixtureBbs bbs;
  Bbs() {
    bbs.WriteConfig();
    bbs.WriteUsers({{}, {}});
  }
  testing_support::ProcessResult Run(const std::vector<std::string>& args) {
    return RunProcess(TOLVANE_BINARY, args, {{"RA", bbs.root.string()}}, bbs.dir.path().string());
  }
};

TEST(CommandLineE2e, NoArgumentShowsTheUsageScreen) {
  Bbs t;
  auto before = TreeSnapshot(t.bbs.dir.path());
  auto r = t.Run({});
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_EQ(r.out, kUsage);
  EXPECT_EQ(r.err, "Tolvane: no options were given\n");
  EXPECT_EQ(TreeSnapshot(t.bbs.dir.path()), before);
}

TEST(CommandLineE2e, BadOptionsShowTheUsageScreenAndTouchNothing) {
  // The line on standard error names the first bad value, or says the flags do not
  // make a mode.
  const std::string noMode =
      "the flags given are neither /E alone (MailShot mode) nor /E, /W and /L (account mode)";
  const std::vector<std::pair<std::vector<std::string>, std::string>> lines = {
      {{"/EA,1", "/WA,2"}, noMode},
      {{"/WA,2", "/LA,3"}, noMode},
      {{"/EA,1", "/WA,1"}, noMode},
      {{"/EA,1", "/C2x"}, "the option /C2x has a value that is not valid"},
      {{"/EA,1", "/M201"}, "the option /M201 has a value that is not valid"},
      {{"/EA,1", "/EX,2"}, "the option /EX,2 has a value that is not valid"},
      {{"/EA,1", "/Gsub\\x.log"}, "the option /Gsub\\x.log has a value that is not valid"},
      {{"/EA,1", "/Gc:x.log"}, "the option /Gc:x.log has a value that is not valid"},
      {{"/EA,1", "/G../x.log"}, "the option /G../x.log has a value that is not valid"},
      {{"/EA,1", "/D$100000000"}, "the option /D$100000000 has a value that is not valid"},
      {{"/EA,1", "/C\x1b[2J"}, "the option /C?[2J has a value that is not valid"},
      {{"/X", "/", "-Q", "Q", "EA,1"}, noMode},
  };
  Bbs t;
  auto before = TreeSnapshot(t.bbs.dir.path());
  for (const auto& [args, why] : lines) {
    SCOPED_TRACE(args.back());
    auto r = t.Run(args);
    EXPECT_EQ(r.exitCode, 6);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "Tolvane: " + why + "\n");
  }
  EXPECT_EQ(TreeSnapshot(t.bbs.dir.path()), before);
}

TEST(CommandLineE2e, DuplicatedFlagsGiveTheReportFor12) {
  Bbs t;
  auto before = TreeSnapshot(t.bbs.dir.path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/EA,1", "/WA,1", "/LB,1"}, {"/eb,4", "/wa,2", "/lB,4"}}) {
    auto r = t.Run(args);
    EXPECT_EQ(r.exitCode, 12);
    EXPECT_EQ(r.out, kDuplication);
    EXPECT_EQ(r.err, "Tolvane: two of /E, /W and /L name the same flag\n");
  }
  EXPECT_EQ(TreeSnapshot(t.bbs.dir.path()), before);
}

// As the only argument, --version and --help answer on standard output and end well;
// beside anything else they are words without a "/", ignored like any other.
TEST(CommandLineE2e, VersionAndHelpAloneAnswerAndEndWell) {
  Bbs t;
  auto before = TreeSnapshot(t.bbs.dir.path());
  auto version = t.Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "tolvane v1.1\n");
  EXPECT_EQ(version.err, "");
  auto help = t.Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, kUsage);
  EXPECT_EQ(help.err, "");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version", "--help"}, {"-version"}, {"--help", "/EA,1", "/WA,2"}}) {
    auto r = t.Run(args);
    EXPECT_EQ(r.exitCode, 6) << args[0];
    EXPECT_EQ(r.out, kUsage);
  }
  EXPECT_EQ(TreeSnapshot(t.bbs.dir.path()), before);
}

TEST(CommandLineE2e, AValidCommandLineGoesOnToTheBbs) {
  // RA unset: the run gets past the options and stops at the BBS location.
  auto r = RunProcess(TOLVANE_BINARY, {"/EA,1", "/WA,2", "/LA,3", "/Gnight.log", "/Q"}, {});
  // Neither 6 nor 12, so both the syntax and the uniqueness of the flags were accepted before the
  // BBS was looked for.
  EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
