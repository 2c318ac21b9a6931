// The console on a real terminal: programs run in a pty and their output is rendered by
// a terminal emulator, then the screen, the cursor and the pty's modes are checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"
#include "support/run_binary.h"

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

namespace {

const std::map<std::string, std::string> kXterm = {{"TERM", "xterm-256color"}};

void ExpectModesRestored(const PtyTerminal& term) {
  termios before = term.InitialModes();
  termios after = term.Modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

TEST(Terminal, PositionedColourTextLandsInItsCells) {
  REQUIRE_EMULATOR();
  PtyTerminal term;
  ASSERT_TRUE(term.Start(CONSOLE_PROBE, {}, kXterm));
  ASSERT_TRUE(term.WaitForText("READY"));

  EXPECT_EQ(term.RowText(5), "         Blue");
  EXPECT_EQ(term.Foreground(10, 5), 4);  // PC 1 blue
  EXPECT_EQ(term.Foreground(13, 5), 4);
  EXPECT_EQ(term.Background(10, 5), 0);  // on black, as every cell of the display
  EXPECT_EQ(term.RowText(6).substr(19), "Light red");
  EXPECT_EQ(term.Foreground(20, 6), 9);  // PC 12 light red
  EXPECT_FALSE(term.Blink(20, 6));
  EXPECT_EQ(term.Foreground(1, 8), 11);  // PC 14 yellow, blinking
  EXPECT_TRUE(term.Blink(1, 8));
  EXPECT_TRUE(term.Blink(5, 8));
  // The start-up attribute is grey on black, blanks are black.
  EXPECT_EQ(term.Foreground(1, 10), 7);
  EXPECT_EQ(term.Background(1, 10), 0);
  EXPECT_FALSE(term.Bold(1, 10));
  EXPECT_EQ(term.Background(9, 5), 0);
  EXPECT_EQ(term.Background(80, 25), 0);
  // Nothing from before the clear is left, and the clear is no alternate screen.
  EXPECT_EQ(term.RowText(1), "");
  EXPECT_EQ(term.Raw().find("\x1b[?1049h"), std::string::npos);

  // Control bytes in data are glyphs: Esc shows as an arrow and clears nothing.
  EXPECT_EQ(term.RowText(10), "Name: A\u2190[2JB\u2022");
  EXPECT_EQ(term.CharAt(8, 10), U'\u2190');

  EXPECT_FALSE(term.CursorVisible());
  // The terminal is in key-at-a-time mode without echo or signal keys.
  termios running = term.Modes();
  EXPECT_FALSE(running.c_lflag & ICANON);
  EXPECT_FALSE(running.c_lflag & ECHO);
  EXPECT_FALSE(running.c_lflag & ISIG);

  term.SendKeys("q");
  EXPECT_EQ(term.WaitForExit(), 0);
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.RowText(24), "Done");
  EXPECT_EQ(term.CursorRow(), 24);
  EXPECT_EQ(term.CursorColumn(), 5);
  EXPECT_EQ(term.RowText(5), "         Blue");  // the screen stays as it was left
  ExpectModesRestored(term);
}

TEST(Terminal, LoneEscCtrlCAndCursorKeysAreKeys) {
  REQUIRE_EMULATOR();
  PtyTerminal term;
  ASSERT_TRUE(term.Start(CONSOLE_PROBE, {}, kXterm));
  ASSERT_TRUE(term.WaitForText("READY"));
  term.SendKeys("\x1b[A");  // cursor up
  ASSERT_TRUE(term.WaitForText("Key 0"));
  term.SendKeys("\x1b");
  ASSERT_TRUE(term.WaitForText("Key 27"));
  term.SendKeys("\x03");  // Ctrl-C is a key, not an interrupt
  ASSERT_TRUE(term.WaitForText("Key 3"));
  term.SendKeys("\x1bOP");  // F1
  term.SendKeys("a");
  ASSERT_TRUE(term.WaitForText("Key 97"));
  term.SendKeys("q");
  EXPECT_EQ(term.WaitForExit(), 0);
  EXPECT_EQ(term.RowText(12), "Key 0");
  EXPECT_EQ(term.RowText(13), "Key 27");
  EXPECT_EQ(term.RowText(14), "Key 3");
  EXPECT_EQ(term.RowText(15), "Key 0");
  EXPECT_EQ(term.RowText(16), "Key 97");
  ExpectModesRestored(term);
}

TEST(Terminal, ASignalRestoresTheTerminalAndEndsWith255) {
  REQUIRE_EMULATOR();
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    PtyTerminal term;
    ASSERT_TRUE(term.Start(CONSOLE_PROBE, {}, kXterm));
    ASSERT_TRUE(term.WaitForText("READY"));
    ASSERT_FALSE(term.CursorVisible());
    term.Signal(signal);
    EXPECT_EQ(term.WaitForExit(), 255) << signal;
    EXPECT_TRUE(term.CursorVisible()) << signal;
    ExpectModesRestored(term);
  }
}

TEST(Terminal, WithoutATerminalNoEscapeByteIsWritten) {
  for (const char* termName : {"xterm-256color", "dumb"}) {
    testing_support::ProcessResult r = testing_support::RunProcess(CONSOLE_PROBE, {"--once"}, {{"TERM", termName}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << termName;
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << termName;
    EXPECT_NE(r.out.find("Starting\n"), std::string::npos);
    EXPECT_NE(r.out.find("Name: A\u2190[2JB\u2022"), std::string::npos);
  }
}

TEST(Terminal, DumbOrUnknownTerminalGetsPlainText) {
  REQUIRE_EMULATOR();
  for (const char* termName : {"dumb", "no-such-terminal"}) {
    PtyTerminal term;
    ASSERT_TRUE(term.Start(CONSOLE_PROBE, {"--once"}, {{"TERM", termName}}));
    EXPECT_EQ(term.WaitForExit(), 0);
    EXPECT_EQ(term.Raw().find('\x1b'), std::string::npos) << termName;
    EXPECT_NE(term.Raw().find("READY"), std::string::npos) << termName;
    ExpectModesRestored(term);
  }
}

TEST(Terminal, TheProgramsUsageScreenOnATerminalLeavesItAsFound) {
  REQUIRE_EMULATOR();
  PtyTerminal term;
  ASSERT_TRUE(term.Start(TOLVANE_BINARY, {"/X"}, kXterm));
  int code = term.WaitForExit();
  EXPECT_EQ(code, 6);
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_NE(term.RowText(1) + term.RowText(2) + term.RowText(3), "");
  ExpectModesRestored(term);
}

}  // namespace

namespace {

TEST(Terminal, ABeepIsOneBellAndKeepsItsTime) {
  REQUIRE_EMULATOR();
  PtyTerminal term;
  ASSERT_TRUE(term.Start(CONSOLE_PROBE, {}, kXterm));
  ASSERT_TRUE(term.WaitForText("READY"));
  auto start = std::chrono::steady_clock::now();
  term.SendKeys("b");
  ASSERT_TRUE(term.WaitForText("Beeped"));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(took.count(), 250);
  term.SendKeys("q");
  EXPECT_EQ(term.WaitForExit(), 0);
  EXPECT_EQ(std::count(term.Raw().begin(), term.Raw().end(), '\x07'), 1);
}

TEST(Terminal, WithoutATerminalABeepNeitherSoundsNorWaits) {
  auto start = std::chrono::steady_clock::now();
  testing_support::ProcessResult r = testing_support::RunProcess(CONSOLE_PROBE, {"--beep"}, kXterm);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_LT(took.count(), 400);  // the beep lasts 500 ms on a terminal
}

// Standard output is a pipe nobody reads any more (`tolvane ... | head -1` after head
// has gone): the failed write is an unexpected failure with its error number, not a
// death by signal that would leave a terminal on standard input in raw mode.
TEST(Terminal, AClosedOutputPipeEndsWithItsErrorNumber) {
  int out[2], err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  ::close(out[0]);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(err[0]);
    char* argv[] = {const_cast<char*>(TOLVANE_BINARY), nullptr};
    char* envp[] = {nullptr};
    ::execve(TOLVANE_BINARY, argv, envp);
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), EPIPE);
  EXPECT_EQ(message, "Tolvane: error 32 (Broken pipe) writing the console\n");
}

}  // namespace

// The status screen on any terminal: a light theme, no colour, a small window, a stop.
namespace {

using testing_support::Window;

constexpr Window kLight{80, 25, true};

// A pass over four accountable users, so the status screen is drawn.
struct ScreenBbs {
  testing_support::FixtureBbs bbs;
  ScreenBbs() {
    bbs.WriteConfig();
    std::vector<testing_support::UserFields> users(4);
    for (auto& u : users) u.flags = {0x01, 0, 0, 0};
    users[1].credit = 1;
    bbs.WriteUsers(users);
  }
  std::map<std::string, std::string> Env(std::map<std::string, std::string> more = {}) const {
    more["RA"] = bbs.root.string();
    more.emplace("TERM", "xterm-256color");
    return more;
  }
};
const std::vector<std::string> kPass = {"/EA,1", "/WA,2", "/LA,3", "/O"};

std::vector<std::string> With(std::vector<std::string> args, std::vector<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(TerminalTheme, AColourDisplayReadsOnALightThemeAndGivesTheTerminalBack) {
  REQUIRE_EMULATOR();
  ScreenBbs fx;
  PtyTerminal term(kLight);
  ASSERT_TRUE(term.Start(TOLVANE_BINARY, kPass, fx.Env()));
  ASSERT_EQ(term.WaitForExit(), 0) << term.Raw();
  ASSERT_EQ(term.RowText(16), "Users on The Test Board : 4");
  double lowest = 21;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(term.Background(column, row), 0) << "(" << column << ", " << row << ")";
      if (term.CharAt(column, row) == U' ') continue;
      lowest = std::min(lowest, testing_support::ContrastRatio(term.ForegroundRgb(column, row),
                                                               term.BackgroundRgb(column, row)));
    }
  }
  // The display's colours on black; on the theme's white, yellow measured 1.1 : 1.
  EXPECT_GE(lowest, 4.5);
  // What the shell writes next is in its own colours.
  term.WriteAsAnotherProgram("$ ");
  EXPECT_EQ(term.CursorRow(), 18);
  EXPECT_EQ(term.Foreground(1, 18), -1);
  EXPECT_EQ(term.Background(1, 18), -1);
  EXPECT_TRUE(term.CursorVisible());
}

// Monochrome, and the colour form under NO_COLOR: no colour on any cell, no blink; high
// intensity is bold.
TEST(TerminalTheme, NoColourIsSentInMonochromeOrUnderNoColor) {
  REQUIRE_EMULATOR();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool labelBold;  // the colour form's labels are a bright green
  } cases[] = {
      {"/N", With(kPass, {"/N"}), {}, false},
      {"NO_COLOR", kPass, {{"NO_COLOR", "1"}}, true},
      {"/N and NO_COLOR", With(kPass, {"/N"}), {{"NO_COLOR", "yes"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenBbs fx;
    PtyTerminal term(kLight);
    ASSERT_TRUE(term.Start(TOLVANE_BINARY, c.args, fx.Env(c.env)));
    ASSERT_EQ(term.WaitForExit(), 0) << term.Raw();
    ASSERT_EQ(term.RowText(16), "Users on The Test Board : 4");
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(term.Foreground(column, row), -1) << "(" << column << ", " << row << ")";
        ASSERT_EQ(term.Background(column, row), -1) << "(" << column << ", " << row << ")";
        ASSERT_FALSE(term.Blink(column, row)) << "(" << column << ", " << row << ")";
      }
    }
    EXPECT_TRUE(term.Bold(41, 3));   // the state text: high intensity
    EXPECT_EQ(term.Bold(31, 5), c.labelBold);  // "Name     :"
  }

  // NO_COLOR set but empty asks for nothing.
  ScreenBbs fx;
  PtyTerminal term(kLight);
  ASSERT_TRUE(term.Start(TOLVANE_BINARY, kPass, fx.Env({{"NO_COLOR", ""}})));
  ASSERT_EQ(term.WaitForExit(), 0);
  EXPECT_EQ(term.Background(1, 1), 0);
  EXPECT_EQ(term.Foreground(1, 1), 11);
}

// A window too small for the display: the run writes as into a pipe, says why once,
// and still reads keys.
TEST(TerminalWindow, TooSmallForTheDisplayGetsPlainTextAndStillReadsKeys) {
  REQUIRE_EMULATOR();
  for (Window window : {Window{60, 20}, Window{80, 18}}) {
    std::string size = std::to_string(window.columns) + " columns and " + std::to_string(window.rows) + " rows";
    SCOPED_TRACE(size);
    std::string note = "Tolvane: the terminal has " + size + ", the status display needs 80 and 19: writing plain text\r\n";
    ScreenBbs fx;
    PtyTerminal run(window);
    ASSERT_TRUE(run.Start(TOLVANE_BINARY, kPass, fx.Env()));
    ASSERT_EQ(run.WaitForExit(), 0) << run.Raw();
    const std::string& raw = run.Raw();
    EXPECT_EQ(raw.find('\x1b'), std::string::npos);
    EXPECT_EQ(raw.find('\x07'), std::string::npos);
    ASSERT_EQ(raw.substr(0, note.size()), note);
    EXPECT_EQ(raw.find("Tolvane: the terminal", 1), std::string::npos);
    // The final rows, each whole, at the end.
    EXPECT_NE(raw.find("\r\nTotal Downloaded  : 0k                 Total Downloads   : 0\r\n"), std::string::npos);
    // Then the summary line, as without a terminal.
    std::string last = "Users on The Test Board : 4\r\n4 records read, 3 debited, 0 warned, 1 de-rated, "
                       "0 notices posted, log " + (fx.bbs.root / "Tolvane.log").string() + "\r\n";
    EXPECT_EQ(raw.substr(raw.size() - last.size()), last);
    ExpectModesRestored(run);

    PtyTerminal probe(window);
    ASSERT_TRUE(probe.Start(CONSOLE_PROBE, {}, kXterm));
    ASSERT_TRUE(probe.WaitForText("Starting"));  // the display itself comes at the end
    probe.SendKeys("\x1b");
    probe.Pump(150);  // a lone Esc, not the start of an Alt key
    probe.SendKeys("q");
    EXPECT_EQ(probe.WaitForExit(), 0);
    EXPECT_EQ(probe.Raw().find('\x1b'), std::string::npos);
    EXPECT_NE(probe.Raw().find("Key 27\r\n"), std::string::npos);
    ExpectModesRestored(probe);
  }

  // 80 x 19 holds it.
  ScreenBbs fx;
  PtyTerminal term(Window{80, 19});
  ASSERT_TRUE(term.Start(TOLVANE_BINARY, kPass, fx.Env()));
  ASSERT_EQ(term.WaitForExit(), 0);
  EXPECT_EQ(term.Raw().find("Tolvane: the terminal"), std::string::npos);
  EXPECT_EQ(term.RowText(16), "Users on The Test Board : 4");
  EXPECT_EQ(term.CursorRow(), 18);
}

// The probe's display, back whole after a stop: the shell had cleared the screen.
void ExpectProbeDisplayBack(const PtyTerminal& term) {
  EXPECT_EQ(term.RowText(1), "");
  EXPECT_EQ(term.RowText(5), "         Blue");
  EXPECT_EQ(term.RowText(11), "READY");
  EXPECT_EQ(term.Background(1, 1), 0);
  EXPECT_EQ(term.Background(80, 25), 0);
  EXPECT_FALSE(term.CursorVisible());
  EXPECT_FALSE(term.Modes().c_lflag & (ICANON | ECHO | ISIG));
}

// Job control from a shell: stopped, the terminal is the shell's as it was; continued in
// the foreground the display comes back whole; continued in the background the terminal
// stays the shell's until the job is brought to the foreground (which continues no
// running job).
TEST(TerminalJobControl, AStopGivesTheTerminalBackAndTheForegroundDrawsItAgain) {
  REQUIRE_EMULATOR();
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash for a job-control shell";
  const std::string script =
      "set -m\n"
      "\"$PROBE\"\n"
      "printf '\\033[H\\033[2JSTOPPED\\n'\n"
      "read line\n"
      "fg %1 >/dev/null\n"
      "printf '\\033[H\\033[2JSTOPPED AGAIN\\n'\n"
      "read line\n"
      "bg %1 >/dev/null\n"
      "printf 'IN BACKGROUND\\n'\n"
      "read line\n"
      "fg %1 >/dev/null\n"
      "printf 'ENDED %s\\n' $?\n";
  PtyTerminal term(kLight);
  ASSERT_TRUE(term.Start("/bin/bash", {"-c", script}, {{"TERM", "xterm-256color"}, {"PROBE", CONSOLE_PROBE}}));
  ASSERT_TRUE(term.WaitForText("READY"));
  ASSERT_FALSE(term.Modes().c_lflag & ECHO);

  ASSERT_TRUE(term.SignalForeground(SIGTSTP));
  ASSERT_TRUE(term.WaitForText("STOPPED")) << term.Raw();
  ExpectModesRestored(term);
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.Foreground(1, 1), -1);  // the shell's text in the shell's colours
  EXPECT_EQ(term.Background(1, 1), -1);

  term.SendKeys("\n");
  ASSERT_TRUE(term.WaitForText("Blue")) << term.Raw();
  term.Pump(100);
  ExpectProbeDisplayBack(term);

  ASSERT_TRUE(term.SignalForeground(SIGTSTP));
  ASSERT_TRUE(term.WaitForText("STOPPED AGAIN")) << term.Raw();
  ExpectModesRestored(term);
  term.SendKeys("\n");
  ASSERT_TRUE(term.WaitForText("IN BACKGROUND"));
  term.Pump(300);
  EXPECT_EQ(term.RowText(5), "");
  ExpectModesRestored(term);

  term.SendKeys("\n");
  ASSERT_TRUE(term.WaitForText("Blue")) << term.Raw();
  term.Pump(100);
  ExpectProbeDisplayBack(term);
  term.SendKeys("a");
  ASSERT_TRUE(term.WaitForText("Key 97"));

  term.SendKeys("q");
  ASSERT_TRUE(term.WaitForText("ENDED 0"));
  EXPECT_EQ(term.WaitForExit(), 0);
  ExpectModesRestored(term);
}

}  // namespace
