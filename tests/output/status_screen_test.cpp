/*
 * Draws the status display on a console without a terminal and checks text and attribute cell by
 * cell. A test adjusts settings, calls Draw(), then ShowTotals() or ShowLastUser(), and reads the
 * cells back through screen(). Since the display holds its figures and box back, screen() calls
 * Update() first, and reading cells is thus what brings them into the model. The cases cover
 * colour and monochrome, accounting and mailshot mode, and long values followed by short ones.
 * FlagsText and RatioText are checked on their own as plain text functions.
 */
#include "output/status_screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "support/fake_platform.h"

namespace {

using platform::Screen;

// The fake platform with a console whose start-up attribute the test chooses, so that a
// background and the intensity bit of the start-up attribute can be seen to survive.
class ScreenPlatform : public testing_support::FakePlatform {
 public:
  // The console gets a writer that drops its output and no terminal description; the tests look at
  // the screen model alone.
  explicit ScreenPlatform(std::uint8_t normal)
      : console_([](std::string_view) { return true; }, nullptr, normal) {}
  platform::Console& TheConsole() override { return console_; }

 private:
  platform::Console console_;
};

// The display is built in Draw() and not in the constructor, so that a test can change settings
// first. A change made after Draw() has no planned effect here. status is the last member and is
// destroyed before the console it draws on.
struct ScreenTest : ::testing::Test {
  explicit ScreenTest(std::uint8_t normal = 0x17) : plat(normal) {
    settings.systemName = "The Test Board";
    settings.warnDays = 10;
  }
  // The display with the settings as the test left them.
  void Draw() {
    status.emplace(plat.TheConsole(), settings);
    EXPECT_TRUE(status->Draw());
  }
  void ShowTotals() { EXPECT_TRUE(status->ShowTotals(figures)); }
  void ShowLastUser() { EXPECT_TRUE(status->ShowLastUser(user)); }
  // The screen with whatever the display holds back drawn into it.
  const Screen& screen() {
    if (status) {
      EXPECT_TRUE(status->Update());
    }
    return plat.TheConsole().TheScreen();
  }
  std::string TextAt(int col, int row, int length) {
    std::string text;
    // The cell value goes back to char so that a byte such as 0xFE compares equal to the same byte
    // in the expected string.
    for (int c = col; c < col + length; ++c) text.push_back(static_cast<char>(screen().At(c, row).ch));
    return text;
  }
  // Every cell of the text has this attribute.
  void ExpectText(int col, int row, const std::string& text, std::uint8_t attribute) {
    SCOPED_TRACE("at (" + std::to_string(col) + ", " + std::to_string(row) + ")");
    EXPECT_EQ(TextAt(col, row, static_cast<int>(text.size())), text);
    for (int c = col; c < col + static_cast<int>(text.size()); ++c) {
      ASSERT_EQ(screen().At(c, row).attribute, attribute) << "column " << c;
    }
  }
  // The attribute colour mode gives a PC colour number on the start-up background.
  std::uint8_t Colour(int number) {
    // The background bits 0x70 come from the start-up attribute, the low four bits from the colour
    // number, and a number above 15 adds the blink bit 0x80. With a start-up attribute of 0x17,
    // colour 14 gives 0x1E and colour 140 (128 + 12) gives 0x9C.
    std::uint8_t attr = static_cast<std::uint8_t>((normal() & 0x70) | (number & 0x0F));
    return number > 15 ? static_cast<std::uint8_t>(attr | 0x80) : attr;
  }
  std::uint8_t normal() { return plat.TheConsole().NormalAttribute(); }
  void SetUser(const std::string& name, const std::string& city, std::int16_t security,
               std::int16_t credit, std::array<std::uint8_t, 4> flags = {}) {
    user.name = name;
    user.city = city;
    user.security = security;
    user.credit = credit;
    user.flags = flags;
  }
  // Six records; row 6 shows 5 adjusted accounts, or 2 MailShot messages.
  void FillTotals() {
    // The order is users, adjusted accounts or mailshots, pending renewals, security lowered, KB
    // down, KB up, downloads, uploads. The ratios become 250 / 100 = 2.5, shown as 3%, and 33 / 0,
    // shown as 0%.
    figures = {6, settings.mailShot ? 2 : 5, 2, 1, 250, 100, 33, 0};
  }

  ScreenPlatform plat;
  output::ScreenSettings settings;
  output::ScreenFigures figures;
  bbs::UserRecord user;
  std::optional<output::StatusScreen> status;
};

const std::string kBanner1 = "\xFE Tolvane subscription accounting v1.1 ";
const std::string kBanner2 = "\xFE Help and manual: man tolvane";
const std::string kFlagsHeading = "Flags    :   A         B          C         D";
const std::string kHyphens = "--------  --------  --------  --------";

// Goes over the full layout in colour. Trailing blanks in the expected texts are part of the
// check: they show how wide a field is painted and that its padding has the field's colour.
TEST_F(ScreenTest, ColourAccountModeWithoutBoardMatchesTheLayout) {
  Draw();
  EXPECT_TRUE(status->CursorHidden());
  EXPECT_TRUE(plat.TheConsole().DirectVideo());
  EXPECT_EQ(plat.TheConsole().Attribute(), Colour(11));

  FillTotals();
  ShowTotals();
  status->SetStatusText("Msg Posted - Re: Warning Message");
  // Credit 9 lies within the 10 warning days, hence "User Warned" below. The flags set the lowest
  // bit of group A and the highest of group D, which stand at the two ends of the flags row.
  SetUser("JOHN SMITH", "Springfield", 10, 9, {0x01, 0x00, 0x00, 0x80});
  ShowLastUser();

  struct Expect {
    int col, row;
    std::string text;
    int colour;
  };
  const std::vector<Expect> table = {
      {1, 1, kBanner1, 14},
      {1, 2, kBanner2, 14},
      {41, 2, "Msg Posted - Re: Warning Message", 9},
      {1, 3, ">> No Message Board Allocated <<", 140},
      {41, 3, "User Warned            ", 14},
      {41, 4, std::string(38, '-'), 10},
      {31, 5, "Name     : ", 10},
      {42, 5, "JOHN SMITH" + std::string(27, ' '), 11},
      {1, 6, "Adjusted Accounts : ", 13},
      {21, 6, "5", 11},
      {31, 6, "City     : ", 10},
      {42, 6, "Springfield" + std::string(26, ' '), 11},
      {1, 7, "Pending Renewals  : ", 13},
      {21, 7, "2", 11},
      {31, 7, "Security : ", 10},
      {42, 7, "10       ", 11},
      {1, 8, "Security Lowered  : ", 13},
      {21, 8, "1", 11},
      {31, 8, "Credits  : ", 10},
      {42, 8, "9       ", 11},
      {31, 9, kFlagsHeading, 10},
      {41, 10, "X-------  --------  --------  -------X  ", 11},
      {1, 12, "Total Downloaded  : ", 10},
      {21, 12, "250k", 11},
      {40, 12, "Total Downloads   : ", 10},
      {60, 12, "33", 11},
      {1, 13, "Total Uploaded    : ", 10},
      {21, 13, "100k", 11},
      {40, 13, "Total Uploads     : ", 10},
      {60, 13, "0", 11},
      {1, 14, "Up/Down Ratio k   : ", 10},
      {21, 14, "3%   ", 11},
      {40, 14, "Up/Down Ratio #   : ", 10},
      {60, 14, "0%   ", 11},
      {1, 16, "Users on The Test Board : ", 14},
      {27, 16, "6", 11},
  };
  for (const Expect& e : table) ExpectText(e.col, e.row, e.text, Colour(e.colour));
  EXPECT_EQ(plat.TheConsole().Attribute(), Colour(11));
  // Nothing beyond the display's rows.
  for (int row : {11, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25}) EXPECT_EQ(screen().RowText(row), "") << row;
  // The note went with its box: the next box has none.
  ShowLastUser();
  EXPECT_EQ(TextAt(41, 2, 32), std::string(32, ' '));
}

TEST_F(ScreenTest, StateTextFollowsTheCreditAfterTheRules) {
  Draw();
  struct Case {
    std::int16_t credit;
    std::string text;
    int colour;
  };
  // With 10 warning days the limits are tested on both sides: 0 is lowered, 1 to 10 is warned, 11
  // is in credit.
  for (const Case& c : std::vector<Case>{{0, "Security Lowered       ", 12},
                                         {1, "User Warned            ", 14},
                                         {10, "User Warned            ", 14},
                                         {11, "User In Credit         ", 15}}) {
    SetUser("A", "B", 5, c.credit);
    ShowLastUser();
    ExpectText(41, 3, c.text, Colour(c.colour));
  }
}

TEST_F(ScreenTest, BoardAndBlockModeLeaveTheNoBoardLineAndDirectVideoOut) {
  settings.boardGiven = true;
  settings.directVideo = false;
  Draw();
  EXPECT_FALSE(plat.TheConsole().DirectVideo());
  // The row of the missing line stays blank; the rows below do not move up.
  EXPECT_EQ(screen().RowText(3), "");
  ExpectText(1, 16, "Users on The Test Board : ", Colour(14));
}

TEST_F(ScreenTest, ColourMailShotModeShowsOneCounterAndNoStateText) {
  settings.mailShot = true;
  Draw();
  ExpectText(41, 3, "MailShot Mode", Colour(3));
  ExpectText(1, 6, "MailShot Messages : ", Colour(13));
  EXPECT_EQ(TextAt(1, 7, 30), std::string(30, ' '));
  EXPECT_EQ(TextAt(1, 8, 30), std::string(30, ' '));

  FillTotals();
  ShowTotals();
  ExpectText(21, 6, "2", Colour(11));
  // The figures for rows 7 and 8 are set to 2 and 1 as well, but have no label in this mode and
  // must not appear beside an empty space.
  EXPECT_EQ(TextAt(21, 7, 3), "   ");
  // Credit 0 would give "Security Lowered" in accounting mode. Here the mode text stays, and
  // columns 54 to 80 after its 13 characters stay blank.
  SetUser("MAIL USER", "Town", 10, 0);
  ShowLastUser();
  ExpectText(41, 3, "MailShot Mode", Colour(3));
  EXPECT_EQ(TextAt(54, 3, 27), std::string(27, ' '));
}

// Monochrome: no colour ever, only the intensity bit of the start-up attribute.
struct MonoCase {
  std::uint8_t normal;
  bool mailShot;
};

class MonoScreenTest : public ScreenTest, public ::testing::WithParamInterface<MonoCase> {
 public:
  MonoScreenTest() : ScreenTest(GetParam().normal) {}
};

// Figures in monochrome have no attribute of their own and take the one in force when they are
// written. They are therefore checked once after Draw() and again after a user box has changed the
// attribute.
TEST_P(MonoScreenTest, UsesIntensityAlone) {
  settings.mono = true;
  settings.mailShot = GetParam().mailShot;
  const std::uint8_t start = normal();
  // Bit 0x08 is the intensity. A start of 0x07 gives high 0x0F and low 0x07, a start of 0x1E gives
  // high 0x1E and low 0x16, so each start value separates a pair that the other leaves equal.
  const std::uint8_t high = start | 0x08;
  const std::uint8_t low = start & ~0x08;
  const std::uint8_t label = GetParam().mailShot ? low : start;

  Draw();
  EXPECT_EQ(plat.TheConsole().Attribute(), label);
  FillTotals();
  ShowTotals();
  ExpectText(21, 6, GetParam().mailShot ? "2" : "5", label);
  ExpectText(21, 12, "250k", label);
  ExpectText(27, 16, "6", label);

  status->SetStatusText("Msg Posted - Re: Reduced Access");
  SetUser("JANE DOE", "Shelbyville", 5, 0);
  ShowLastUser();
  EXPECT_EQ(plat.TheConsole().Attribute(), start);
  // The figures are the same as before but have to be painted again, because the attribute is now
  // the start-up one. Skipping unchanged figures by value alone would fail the 250k check below
  // for a mailshot on 0x1E.
  ShowTotals();

  ExpectText(1, 1, kBanner1, start);
  ExpectText(1, 2, kBanner2, start);
  ExpectText(41, 2, "Msg Posted - Re: Reduced Access", high);
  ExpectText(1, 3, ">> No Message Board Allocated <<", start);
  if (GetParam().mailShot) {
    ExpectText(41, 3, "MailShot Mode", high);
  } else {
    ExpectText(41, 3, "Security Lowered       ", high);
  }
  ExpectText(41, 4, std::string(38, '-'), label);
  ExpectText(31, 5, "Name     : ", label);
  ExpectText(42, 5, "JANE DOE", start);
  ExpectText(31, 9, kFlagsHeading, label);
  ExpectText(41, 10, "--------  --------  --------  --------  ", start);
  ExpectText(1, 12, "Total Downloaded  : ", label);
  ExpectText(21, 12, "250k", start);
  ExpectText(1, 16, "Users on The Test Board : ", start);
  ExpectText(27, 16, "6", start);
}

// Both start values run in both modes, since the label attribute depends on the mode and differs
// from the start-up one just for 0x1E with a mailshot.
INSTANTIATE_TEST_SUITE_P(StartUpAttributes, MonoScreenTest,
                         ::testing::Values(MonoCase{0x07, false}, MonoCase{0x07, true},
                                           MonoCase{0x1E, false}, MonoCase{0x1E, true}));

TEST_F(ScreenTest, BoxLeavesNothingOfThePreviousUser) {
  Draw();
  status->SetStatusText("Msg Posted - Re: Warning Message");
  SetUser("BARTHOLOMEW LONGNAME-SMITHERSON", "Springfield Heights", 12345, 1000,
          {0xFF, 0xFF, 0xFF, 0xFF});
  ShowLastUser();
  SetUser("AL", "Ely", 5, 9, {0x01, 0x00, 0x00, 0x80});
  ShowLastUser();

  EXPECT_EQ(TextAt(41, 2, 40), std::string(40, ' '));
  // The comparison runs to column 80, beyond the painted field, so a rest of the longer name would
  // be noticed wherever it stood.
  EXPECT_EQ(TextAt(42, 5, 39), "AL" + std::string(37, ' '));
  EXPECT_EQ(TextAt(42, 6, 39), "Ely" + std::string(36, ' '));
  EXPECT_EQ(TextAt(42, 7, 39), "5" + std::string(38, ' '));
  EXPECT_EQ(TextAt(42, 8, 39), "9" + std::string(38, ' '));
  EXPECT_EQ(TextAt(41, 10, 40), "X-------  --------  --------  -------X  ");
  // The flags text is 40 characters from column 41 and fills the row to column 80. An empty row 11
  // shows that it did not run over.
  EXPECT_EQ(screen().RowText(11), "");
}

TEST_F(ScreenTest, AShorterNoticeTextAfterALongerOneLeavesNoTail) {
  Draw();
  status->SetStatusText("Msg Posted - Re: Warning Message");
  ShowLastUser();
  status->SetStatusText("Msg Posted - Re: MailShot");
  ShowLastUser();
  // The longer text has 32 characters and this one 25, so 7 blanks in the note's own colour make
  // up the difference.
  ExpectText(41, 2, "Msg Posted - Re: MailShot" + std::string(7, ' '), Colour(9));
}

TEST_F(ScreenTest, RecordCountStandsRightAfterTheSystemName) {
  settings.systemName = std::string(20, 'N');
  Draw();
  figures.users = 1234;
  ShowTotals();
  EXPECT_EQ(screen().RowText(16), "Users on " + std::string(20, 'N') + " : 1234");
  // "Users on " takes 9 columns, the name 20 and " : " 3, which puts the first digit in column 33.
  EXPECT_EQ(screen().At(33, 16).ch, '1');
}

TEST_F(ScreenTest, LongSystemNameIsCutSoTheCountStaysOnItsRow) {
  settings.systemName = std::string(255, 'L');
  Draw();
  figures.users = std::int64_t{INT32_MAX} - 1;
  ShowTotals();
  // The name is cut to 58 characters so that 9 + 58 + 3 = 70 columns leave room for the 10 digits
  // of the largest count expected, ending exactly in column 80.
  EXPECT_EQ(screen().RowText(16), "Users on " + std::string(58, 'L') + " : 2147483646");
  for (int row = 17; row <= 25; ++row) EXPECT_EQ(screen().RowText(row), "") << row;
  // The top row still being in place shows that nothing scrolled.
  EXPECT_EQ(TextAt(1, 1, 39), kBanner1);
}

TEST(FlagsText, ShowsEachBitFromOneToEightPerGroup) {
  bbs::UserRecord r;
  r.flags = {0x01, 0x00, 0x00, 0x80};
  // Bits are shown from the lowest up, so 0x01 is the first character of its group and 0x80 the
  // eighth. Each group is followed by two blanks, the last one too, which makes 4 x 10 = 40
  // characters.
  EXPECT_EQ(output::FlagsText(r), "X-------  --------  --------  -------X  ");
  r.flags = {0xFF, 0x02, 0x40, 0x81};
  EXPECT_EQ(output::FlagsText(r), "XXXXXXXX  -X------  ------X-  X------X  ");
}

// The number is the plain quotient a / b with a percent sign, not multiplied by 100: 250 / 100 =
// 2.5 gives 3%. Halves move away from zero on both sides, so -2.5 gives -3%, and a divisor of 0
// gives 0%.
TEST(RatioText, RoundsHalvesAwayFromZero) {
  struct Case {
    std::int64_t a, b;
    std::string text;
  };
  // The extreme values rule out the usual shortcut of adding half the divisor before dividing:
  // INT64_MAX plus 1 overflows. A double will not do either, as it cannot hold 4611686018427387904
  // and its neighbours apart.
  for (const Case& c : std::vector<Case>{
           {250, 100, "3%   "},
           {249, 100, "2%   "},
           {0, 100, "0%   "},
           {-250, 100, "-3%   "},
           {-249, 100, "-2%   "},
           {500, 100, "5%   "},
           {12345, 0, "0%   "},
           {0, 0, "0%   "},
           {1, -2, "-1%   "},
           {-1, -2, "1%   "},
           {5, -2, "-3%   "},
           {1, 3, "0%   "},
           {2, 3, "1%   "},
           // Sums near the ends of 32 bits round without overflow.
           {INT32_MAX, 2, "1073741824%   "},
           {INT32_MIN + 1, 2, "-1073741824%   "},
           {INT32_MIN, -1, "2147483648%   "},
           {INT32_MAX, INT32_MIN, "-1%   "},
           {INT32_MIN, INT32_MAX, "-1%   "},
           // 64-bit sums of RA 2.x counters, up to the ends of 64 bits.
           {4294967294, 1, "4294967294%   "},
           {INT64_MAX, 2, "4611686018427387904%   "},
           {INT64_MAX, INT64_MAX - 1, "1%   "},
           {INT64_MIN + 1, INT64_MAX, "-1%   "},
           {INT64_MAX, -3, "-3074457345618258602%   "},
       }) {
    EXPECT_EQ(output::RatioText(c.a, c.b), c.text) << c.a << " / " << c.b;
  }
}

TEST_F(ScreenTest, RatioOverALongerOneLeavesNoDigitBehind) {
  Draw();
  figures.downloadKb = 123;
  figures.uploadKb = 1;
  ShowTotals();
  // Reading the cells here also draws the first ratio, so that the next one is really written over
  // it.
  EXPECT_EQ(TextAt(21, 14, 9), "123%     ");
  figures.uploadKb = 41;
  ShowTotals();
  // 123 / 41 = 3, and the three blanks behind "3%" cover the last two characters of the old
  // "123%".
  EXPECT_EQ(TextAt(21, 14, 9), "3%       ");
}

}  // namespace
