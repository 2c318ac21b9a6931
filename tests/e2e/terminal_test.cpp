// The console on a real terminal: programs run in a pty and their output is rendered by
// a terminal emulator, then the screen, the cursor and the pty's modes are checked.
#include <gtest/gtest.h>

#include "support/pty_terminal.h"

namespace {

using testing_support::PtyTerminal;

#define REQUIRE_EMULATOR() \
  if (!PtyTerminal::HasEmulator()) GTEST_SKIP() << "built without libvterm"

// The harness itself, on a shell: colours, cursor and modes as the emulator sees them.
TEST(PtyHarness, RendersWhatAProgramWritesAndKeepsTheModes) {
  REQUIRE_EMULATOR();
  PtyTerminal term;
  ASSERT_TRUE(term.Start("/bin/sh",
                         {"-c", "stty -echo; printf '\\033[3;5H\\033[1;31mred\\033[0m \\033[?25l'; read k; echo \"[$k]\""},
                         {{"TERM", "xterm"}}));
  ASSERT_TRUE(term.WaitForText("red"));
  EXPECT_EQ(term.RowText(3), "    red");
  EXPECT_EQ(term.CharAt(5, 3), U'r');
  EXPECT_EQ(term.Foreground(5, 3), 1);
  EXPECT_TRUE(term.Bold(5, 3));
  EXPECT_EQ(term.Foreground(9, 3), -1);
  EXPECT_FALSE(term.CursorVisible());
  EXPECT_EQ(term.CursorColumn(), 9);
  EXPECT_EQ(term.CursorRow(), 3);
  term.SendKeys("ok\r");
  EXPECT_EQ(term.WaitForExit(), 0);
  EXPECT_EQ(term.RowText(3), "    red [ok]");  // no echo of the typed line
  EXPECT_TRUE(term.InitialModes().c_lflag & ECHO);
  EXPECT_FALSE(term.Modes().c_lflag & ECHO);
  EXPECT_GT(term.BytesReceived(), 10u);
}

}  // namespace
