// The status screen of a real pass: the built binary on a fixture BBS, shown in a pty and
// rendered by a terminal emulator, and written as plain rows when output is a pipe.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"
#include "support/run_binary.h"

#ifdef TOLVANE_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

using testing_support::FixtureBbs;
using testing_support::PtyTerminal;
using testing_support::UserFields;

#define REQUIRE_EMULATOR() \
  if (!PtyTerminal::HasEmulator()) GTEST_SKIP() << "built without libvterm"

const std::vector<std::string> kAccountArgs = {"/EA,1", "/WA,2", "/LA,3", "/D10", "/O"};

// ANSI colour indexes of the PC colours the display uses.
constexpr int kAnsiCyan = 6, kAnsiGrey = 7, kAnsiLightRed = 9, kAnsiLightGreen = 10, kAnsiYellow = 11,
              kAnsiLightBlue = 12, kAnsiLightMagenta = 13, kAnsiLightCyan = 14, kAnsiWhite = 15;

UserFields User(std::string name, std::string city, std::int16_t credit, std::int16_t security,
              std::array<std::uint8_t, 4> flags, std::int16_t downloadKb, std::int16_t uploadKb,
              std::int16_t downloads, std::int16_t uploads) {
  UserFields u;
  u.name = std::move(name);
  u.city = std::move(city);
  u.credit = credit;
  u.security = security;
  u.flags = flags;
  u.downloadKb = downloadKb;
  u.uploadKb = uploadKb;
  u.downloads = downloads;
  u.uploads = uploads;
  return u;
}

// Seven records: the sysop (never accountable), four debited accounts and two that are
// not accountable. The last one acted on is AL, after a longer name and a longer credit.
// Sums: 1250k down, 500k up (2.5 shows 3); 7 downloads, 2 uploads (3.5 shows 4).
struct PassFixture {
  FixtureBbs bbs;
  explicit PassFixture(std::string systemName = "The Test Board") {
    testing_support::ConfigFields config;
    config.systemName = std::move(systemName);
    bbs.WriteConfig(config);
    bbs.WriteUsers({
        User("SAM SYSOP", "Capital City", 500, 10, {0x01, 0, 0, 0}, 300, 0, 1, 0),
        User("BARTHOLOMEW LONGNAME-SMITHERSON", "Springfield Heights", 1000, 10, {0x01, 0, 0, 0},
             200, 100, 1, 1),
        User("CAROL", "Ogdenville", 1, 10, {0x01, 0, 0, 0}, 250, 0, 1, 0),
        User("DAVE", "North Haverbrook", 8, 10, {0x01, 0x02, 0, 0}, 0, 100, 1, 0),
        User("AL", "Ely", 12, 7, {0x01, 0x00, 0x00, 0x80}, 100, 100, 1, 1),
        User("ZED", "Nowhere", 3, 10, {0x00, 0, 0, 0}, 200, 100, 1, 0),
        User("HIGH LEVEL", "Shelbyville", 3, 50, {0x01, 0, 0, 0}, 200, 100, 1, 0),
    });
  }
  std::map<std::string, std::string> Env(const std::string& term = "xterm-256color") const {
    return {{"RA", bbs.root.string()}, {"TERM", term}};
  }
};

// Characters of a row from a column on, as UTF-8.
std::string TextAt(const PtyTerminal& term, int column, int row, int length) {
  std::string row_text = term.RowText(row);
  // RowText is UTF-8; the display's rows below the banner are plain ASCII.
  row_text.resize(80, ' ');
  return row_text.substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
}

void RunOnTerminal(PtyTerminal& term, const PassFixture& fx, std::vector<std::string> args,
                   const std::string& termName = "xterm-256color") {
  ASSERT_TRUE(term.Start(TOLVANE_BINARY, args, fx.Env(termName)));
  ASSERT_EQ(term.WaitForExit(), 0) << term.Raw();
}

// The final rows of the account-mode pass, as the operator sees them.
const std::vector<std::pair<int, std::string>> kFinalRows = {
    {1, "\xE2\x96\xA0 Tolvane subscription accounting v1.1"},
    {2, "\xE2\x96\xA0 Help and manual: man tolvane"},
    {3, ">> No Message Board Allocated <<        User In Credit"},
    {4, "                                        --------------------------------------"},
    {5, "                              Name     : AL"},
    {6, "Adjusted Accounts : 4         City     : Ely"},
    {7, "Pending Renewals  : 1         Security : 7"},
    {8, "Security Lowered  : 1         Credits  : 11"},
    {9, "                              Flags    :   A         B          C         D"},
    {10, "                                        X-------  --------  --------  -------X"},
    {12, "Total Downloaded  : 1250k              Total Downloads   : 7"},
    {13, "Total Uploaded    : 500k               Total Uploads     : 2"},
    {14, "Up/Down Ratio k   : 3%                 Up/Down Ratio #   : 4%"},
    {16, "Users on The Test Board : 7"},
};

void ExpectFinalRows(const PtyTerminal& term) {
  for (const auto& [row, text] : kFinalRows) EXPECT_EQ(term.RowText(row), text) << "row " << row;
  for (int row : {11, 15, 17, 19, 20, 21, 22, 23, 24, 25}) EXPECT_EQ(term.RowText(row), "") << "row " << row;
}

TEST(StatusScreenTerminal, ColourPassShowsTheFinalFiguresInTheirColours) {
  REQUIRE_EMULATOR();
  PassFixture fx;
  PtyTerminal term;
  RunOnTerminal(term, fx, kAccountArgs);
  ExpectFinalRows(term);

  struct Colour {
    int column, row, ansi;
    bool blink;
  };
  for (const Colour& c : std::vector<Colour>{
           {1, 1, kAnsiYellow, false},   {3, 2, kAnsiYellow, false},
           {1, 3, kAnsiLightRed, true},  {32, 3, kAnsiLightRed, true},
           {41, 3, kAnsiWhite, false},   {41, 4, kAnsiLightGreen, false},
           {31, 5, kAnsiLightGreen, false}, {42, 5, kAnsiLightCyan, false},
           {1, 6, kAnsiLightMagenta, false}, {21, 6, kAnsiLightCyan, false},
           {1, 8, kAnsiLightMagenta, false}, {31, 9, kAnsiLightGreen, false},
           {41, 10, kAnsiLightCyan, false}, {1, 12, kAnsiLightGreen, false},
           {21, 12, kAnsiLightCyan, false}, {40, 14, kAnsiLightGreen, false},
           {60, 14, kAnsiLightCyan, false}, {1, 16, kAnsiYellow, false},
           {27, 16, kAnsiLightCyan, false},
       }) {
    EXPECT_EQ(term.Foreground(c.column, c.row), c.ansi) << "(" << c.column << ", " << c.row << ")";
    EXPECT_EQ(term.Blink(c.column, c.row), c.blink) << "(" << c.column << ", " << c.row << ")";
  }

  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.CursorRow(), 18);
  EXPECT_EQ(term.CursorColumn(), 1);
}

TEST(StatusScreenTerminal, WriteThroughShowsTheSameScreen) {
  REQUIRE_EMULATOR();
  PassFixture fx;
  PtyTerminal term;
  std::vector<std::string> args = kAccountArgs;
  args.push_back("/B");
  RunOnTerminal(term, fx, args);
  ExpectFinalRows(term);
  EXPECT_EQ(term.Foreground(1, 3), kAnsiLightRed);
  EXPECT_TRUE(term.Blink(1, 3));
  EXPECT_EQ(term.CursorRow(), 18);
}

TEST(StatusScreenTerminal, MailShotModeShowsOneCounterInCyanMode) {
  REQUIRE_EMULATOR();
  PassFixture fx;
  PtyTerminal term;
  RunOnTerminal(term, fx, {"/EA,1"});
  EXPECT_EQ(term.RowText(3), ">> No Message Board Allocated <<        MailShot Mode");
  EXPECT_EQ(term.Foreground(41, 3), kAnsiCyan);
  EXPECT_FALSE(term.Blink(41, 3));
  // Records 2 to 5; ZED has no enabled flag and HIGH LEVEL is above the cut-off.
  EXPECT_EQ(term.RowText(6), "MailShot Messages : 4         City     : Ely");
  EXPECT_EQ(TextAt(term, 1, 7, 30), std::string(30, ' '));
  EXPECT_EQ(TextAt(term, 1, 8, 30), std::string(30, ' '));
  EXPECT_EQ(term.RowText(8), "                              Credits  : 12");
  EXPECT_EQ(term.RowText(16), "Users on The Test Board : 7");
}

// Monochrome: no hue on any cell; only intensity tells the parts apart. The start-up
// attribute is the terminal's default rendition; high intensity of it is its bright form
// (bright white on a 16-colour terminal, bold on an 8-colour one).
bool Plain(const PtyTerminal& term, int column, int row) {
  return term.Foreground(column, row) == -1 && !term.Bold(column, row);
}
bool High(const PtyTerminal& term, int column, int row) {
  int fg = term.Foreground(column, row);
  return fg == kAnsiWhite || (term.Bold(column, row) && (fg == -1 || fg == kAnsiGrey));
}

TEST(StatusScreenTerminal, MonochromeUsesIntensityAlone) {
  REQUIRE_EMULATOR();
  for (const char* termName : {"xterm-256color", "xterm"}) {
    SCOPED_TRACE(termName);
    PassFixture fx;
    PtyTerminal term;
    std::vector<std::string> args = kAccountArgs;
    args.push_back("/N");
    RunOnTerminal(term, fx, args, termName);
    ExpectFinalRows(term);
    for (int row = 1; row <= 16; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (term.CharAt(column, row) == U' ') continue;
        ASSERT_TRUE(Plain(term, column, row) || High(term, column, row)) << "(" << column << ", " << row << ")";
        ASSERT_FALSE(term.Blink(column, row)) << "(" << column << ", " << row << ")";
      }
    }
    EXPECT_TRUE(High(term, 41, 3));    // state text
    EXPECT_TRUE(Plain(term, 1, 1));    // banner: start-up
    EXPECT_TRUE(Plain(term, 1, 3));    // no-board line: start-up
    EXPECT_TRUE(Plain(term, 31, 5));   // label
    EXPECT_TRUE(Plain(term, 42, 5));   // name
    EXPECT_TRUE(Plain(term, 21, 6));   // figure
    EXPECT_TRUE(Plain(term, 27, 16));  // record count
  }
}

#ifdef TOLVANE_HAVE_VTERM
// Replays what the terminal received, a byte at a time, to see the cursor at the moments
// the display first appears and when it shows the final count.
struct CursorReplay {
  bool visible = true;
  bool hiddenWhenDrawn = false, hiddenAtFinalCount = false;
  bool sawDisplay = false, sawFinalCount = false;
};

CursorReplay ReplayCursor(const std::string& raw, int countColumn, char32_t finalDigit) {
  CursorReplay replay;
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<CursorReplay*>(user)->visible = val->boolean;
    return 1;
  };
  vterm_screen_set_callbacks(screen, &callbacks, &replay);
  vterm_screen_reset(screen, 1);
  auto charAt = [&](int column, int row) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return static_cast<char32_t>(cell.chars[0]);
  };
  for (char byte : raw) {
    vterm_input_write(vt, &byte, 1);
    if (!replay.sawDisplay && charAt(1, 16) == U'U') {
      replay.sawDisplay = true;
      replay.hiddenWhenDrawn = !replay.visible;
    }
    if (!replay.sawFinalCount && charAt(countColumn, 16) == finalDigit) {
      replay.sawFinalCount = true;
      replay.hiddenAtFinalCount = !replay.visible;
    }
  }
  vterm_free(vt);
  return replay;
}
#endif

TEST(StatusScreenTerminal, CursorIsHiddenDuringThePassAndBackOnRow18After) {
  REQUIRE_EMULATOR();
#ifdef TOLVANE_HAVE_VTERM
  PassFixture fx;
  PtyTerminal term;
  RunOnTerminal(term, fx, kAccountArgs);
  CursorReplay replay = ReplayCursor(term.Raw(), 27, U'7');
  ASSERT_TRUE(replay.sawDisplay);
  ASSERT_TRUE(replay.sawFinalCount);
  EXPECT_TRUE(replay.hiddenWhenDrawn);
  EXPECT_TRUE(replay.hiddenAtFinalCount);
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.CursorRow(), 18);
  EXPECT_EQ(term.CursorColumn(), 1);
#endif
}

TEST(StatusScreenTerminal, QuietPassDrawsNothingAndNeverHidesTheCursor) {
  REQUIRE_EMULATOR();
#ifdef TOLVANE_HAVE_VTERM
  PassFixture fx;
  PtyTerminal term;
  std::vector<std::string> args = kAccountArgs;
  args.push_back("/Q");
  RunOnTerminal(term, fx, args);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(term.RowText(row), "") << "row " << row;
  CursorReplay replay = ReplayCursor(term.Raw(), 27, U'7');
  EXPECT_FALSE(replay.sawDisplay);
  EXPECT_TRUE(replay.visible);
#endif
}

// Without a terminal the final display goes out once, as plain rows, with no control
// sequence: the nightly log shows the figures.
TEST(StatusScreenPlain, PipeGetsTheFinalRowsAsPlainText) {
  PassFixture fx;
  auto result = testing_support::RunProcess(TOLVANE_BINARY, kAccountArgs, fx.Env());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::string expected;
  for (const auto& [row, text] : kFinalRows) expected += text + "\n";
  // A nightly mail ends with the night in one line.
  expected += "7 records read, 4 debited, 1 warned, 1 de-rated, 0 notices posted, log " +
              (fx.bbs.root / "Tolvane.log").string() + "\n";
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.err, "");
}

TEST(StatusScreenPlain, LongSystemNameKeepsTheCountOnItsRow) {
  PassFixture fx(std::string(100, 'N'));
  auto result = testing_support::RunProcess(TOLVANE_BINARY, kAccountArgs, fx.Env("dumb"));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::string lastRow = "\nUsers on " + std::string(58, 'N') + " : 7\n7 records read, ";
  EXPECT_NE(result.out.find(lastRow), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

}  // namespace
