// The POSIX terminal's signal holds in a child process of their own (a death test), and
// the note for a terminal too small for the display.
#include "platform/posix/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/posix/platform.h"

namespace platform {
namespace {

void Say(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// An interrupt during a hold waits for the outermost release, then ends the run as it
// would have at once.
TEST(PosixSignalsDeathTest, AHeldInterruptActsAtTheOutermostRelease) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The ending's line on standard error names the signal.
  const std::map<int, std::string> names = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
  for (const auto& [signal, name] : names) {
    EXPECT_EXIT(
        {
          auto plat = StartPosixPlatform();
          plat->HoldSignals();
          plat->HoldSignals();
          ::raise(signal);
          Say("held;");
          plat->ReleaseSignals();
          Say("still held;");
          plat->ReleaseSignals();
          Say("not reached");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(255), "held;still held;Tolvane: stopped by " + name + "\n$")
        << signal;
  }
  // Without a hold it acts at once; a hold released with nothing pending goes on.
  EXPECT_EXIT(
      {
        auto plat = StartPosixPlatform();
        { SignalHold hold(*plat); }
        Say("went on;");
        ::raise(SIGTERM);
        Say("not reached");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(255), "went on;Tolvane: stopped by SIGTERM\n$");
}

TEST(PosixTerminal, ATerminalTooSmallForTheDisplayIsNamed) {
  struct Case {
    int columns, rows;
    bool tooSmall;
  } cases[] = {{80, 19, false}, {132, 50, false}, {79, 25, true}, {80, 18, true},
               {60, 20, true},  {0, 0, false},    {0, 10, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(!TooSmallForDisplay(c.columns, c.rows).empty(), c.tooSmall) << c.columns << "x" << c.rows;
  }
  EXPECT_EQ(TooSmallForDisplay(60, 20),
            "Tolvane: the terminal has 60 columns and 20 rows, the status display needs 80 and 19: "
            "writing plain text\n");
}

}  // namespace
}  // namespace platform
