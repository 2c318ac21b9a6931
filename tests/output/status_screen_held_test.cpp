// The status screen holds its figures and box back until the console next shows the
// screen. Whatever the moments of the updates, the screen must end exactly as drawing
// every figure and box as it is written leaves it: the same cells, cursor and attribute.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "output/status_screen.h"
#include "platform/console.h"
#include "platform/render.h"
#include "support/token_caps.h"

namespace {

using platform::Screen;

// A display on a terminal console whose refresh clock the test moves: under direct video
// an update is due only once the refresh period has passed, and with /B always.
struct Display {
  Display(std::uint8_t normal, const output::ScreenSettings& settings)
      : console([](std::string_view) { return true; }, &caps, normal), status(console, settings) {
    console.SetClock([this] { return now; });
  }
  platform::TermCaps caps = testing_support::TokenCaps();
  std::int64_t now = 1000;
  platform::Console console;
  output::StatusScreen status;
  output::ScreenFigures figures;
};

// A figure whose length and sign jump about: sums can fall and turn negative.
std::int32_t Figure(std::mt19937& random) {
  switch (random() % 8) {
    case 0: return INT32_MIN;
    case 1: return INT32_MAX;
    case 2: return 0;
    default: {
      std::int64_t magnitude = 1;
      for (unsigned digits = random() % 10; digits > 0; --digits) magnitude *= 10;
      auto value = static_cast<std::int32_t>(static_cast<std::int64_t>(random()) % magnitude);
      return random() % 3 == 0 ? -value : value;
    }
  }
}

std::string Word(std::mt19937& random, std::size_t room) {
  std::string text(random() % (room + 1), 'a');
  for (char& c : text) c = static_cast<char>('A' + random() % 26);
  return text;
}

// A notice's status text of 24 to 32 characters, now and then one longer than the line.
std::string StatusText(std::mt19937& random) {
  if (random() % 10 == 0) return Word(random, 50);
  std::string text = "Msg Posted - Re: " + Word(random, 15);
  while (text.size() < 24) text.push_back('.');
  return text;
}

void ExpectSameScreen(platform::Console& eager, platform::Console& held, const std::string& when) {
  SCOPED_TRACE(when);
  const Screen& a = std::as_const(eager).TheScreen();
  const Screen& b = std::as_const(held).TheScreen();
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kColumns; ++col) {
      ASSERT_EQ(a.At(col, row), b.At(col, row)) << "cell (" << col << ", " << row << ")";
    }
  }
  ASSERT_EQ(a.column, b.column);
  ASSERT_EQ(a.row, b.row);
  ASSERT_EQ(a.attribute, b.attribute);
}

TEST(StatusScreenHeld, EndsExactlyAsWritingEverythingAtOnce) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    output::ScreenSettings settings;
    settings.mono = random() % 2 == 0;
    settings.mailShot = random() % 3 == 0;
    settings.boardGiven = random() % 2 != 0;
    settings.warnDays = 10;
    settings.systemName = "Held Board";
    const std::uint8_t normal = std::array<std::uint8_t, 4>{0x07, 0x17, 0x1F, 0x70}[random() % 4];
    output::ScreenSettings writeThrough = settings;
    writeThrough.directVideo = false;
    Display eager(normal, writeThrough), held(normal, settings);
    // Now and then an update is due in the middle of a held stretch, too.
    std::mt19937 dueRandom(seed * 7919);
    auto tick = [&] {
      if (dueRandom() % 8 == 0) held.now += platform::Console::kRefreshMs;
    };

    ASSERT_TRUE(eager.status.Draw());
    ASSERT_TRUE(held.status.Draw());
    const int records = 1 + static_cast<int>(random() % 80);
    for (int k = 1; k <= records; ++k) {
      output::ScreenFigures figures;
      figures.users = k - 1;
      figures.adjustedOrMailShots = Figure(random);
      figures.pendingRenewals = Figure(random);
      figures.securityLowered = Figure(random);
      figures.downloadKb = Figure(random);
      figures.uploadKb = Figure(random);
      figures.downloads = Figure(random);
      figures.uploads = Figure(random);
      // Often a figure stands still from one record to the next.
      if (random() % 3 == 0) {
        figures = eager.figures;
        figures.users = k - 1;
      }
      tick();
      for (Display* display : {&eager, &held}) {
        display->figures = figures;
        ASSERT_TRUE(display->status.ShowTotals(figures));
      }
      if (random() % 4 != 0) {
        bbs::UserRecord user;
        user.name = Word(random, 35);
        user.city = Word(random, 25);
        user.security = static_cast<std::int16_t>(Figure(random));
        user.credit = static_cast<std::int16_t>(random() % 3 == 0 ? random() % 12 : Figure(random));
        for (std::uint8_t& group : user.flags) group = static_cast<std::uint8_t>(random());
        const bool notice = random() % 3 == 0;
        std::string status = StatusText(random);
        tick();
        for (Display* display : {&eager, &held}) {
          if (notice) display->status.SetStatusText(status);
          ASSERT_TRUE(display->status.ShowLastUser(user));
        }
        // A note shows with its own box only: a box without one has the note blanked.
        if (!notice) {
          const Screen& shown = std::as_const(eager.console).TheScreen();
          for (int col = 41; col < 41 + 32; ++col) ASSERT_EQ(shown.At(col, 2).ch, ' ') << col;
        }
      }
      if (random() % 5 == 0) {
        ASSERT_TRUE(held.status.Update());
        ExpectSameScreen(eager.console, held.console, "record " + std::to_string(k));
      }
    }
    // The end of the pass as the night has it: the figures, the held drawing, the
    // cursor below the display, the end of the run.
    for (Display* display : {&eager, &held}) {
      ++display->figures.users;
      ASSERT_TRUE(display->status.ShowTotals(display->figures));
      ASSERT_TRUE(display->status.Update());
      display->console.MoveTo(1, 18);
      display->console.Finish();
    }
    ExpectSameScreen(eager.console, held.console, "the end");
  }
}

output::ScreenSettings HeldBoard() {
  output::ScreenSettings settings;
  settings.systemName = "Held Board";
  return settings;
}

// The record count of "Users on Held Board : " stands from column 23 of row 16.
output::ScreenFigures Users(std::int64_t users) {
  output::ScreenFigures figures;
  figures.users = users;
  return figures;
}

// The held figures land in the update that shows them, in front of any later write, and
// never move the cursor or change the attribute the rest of the run sees.
TEST(StatusScreenHeld, HeldFiguresGoOutWithTheUpdateThatShowsThem) {
  platform::TermCaps caps = testing_support::TokenCaps();
  std::string sent;
  std::int64_t now = 1000;
  platform::Console console([&](std::string_view b) { sent += b; return true; }, &caps);
  console.SetClock([&] { return now; });
  output::StatusScreen status(console, HeldBoard());
  ASSERT_TRUE(status.Draw());
  ASSERT_TRUE(console.DirectVideo());
  console.Flush();
  sent.clear();

  now += 1;  // within the refresh period: the figures wait
  ASSERT_TRUE(status.ShowTotals(Users(54321)));
  console.SetColour(2);
  console.MoveTo(9, 9);
  EXPECT_EQ(std::as_const(console).TheScreen().RowText(16), "Users on Held Board :");
  ASSERT_TRUE(status.Update());
  EXPECT_EQ(console.TheScreen().RowText(16), "Users on Held Board : 54321");
  EXPECT_EQ(console.TheScreen().column, 9);
  EXPECT_EQ(console.TheScreen().row, 9);
  EXPECT_EQ(console.Attribute(), 0x02);
  EXPECT_EQ(sent, "");  // drawn into the model, sent with the next update
  console.Flush();
  EXPECT_NE(sent.find("54321"), std::string::npos) << sent;
  EXPECT_EQ(sent.substr(sent.size() - 5), "<9,9>");

  // A write made after the held figures were drawn lands over them.
  sent.clear();
  now += 1;
  ASSERT_TRUE(status.ShowTotals(Users(98765)));
  ASSERT_TRUE(status.Update());
  console.MoveTo(23, 16);
  console.Write("Aborted.");
  EXPECT_EQ(console.TheScreen().RowText(16), "Users on Held Board : Aborted.");
  console.Finish();
  EXPECT_NE(sent.find("Aborted."), std::string::npos);
  EXPECT_EQ(sent.find("98765"), std::string::npos);
}

// Without a terminal the display shows once, at the end: its rows hold the figures held
// back last.
TEST(StatusScreenHeld, TheEndOfRunRowsHoldTheHeldBackFigures) {
  std::string sent;
  platform::Console console([&](std::string_view b) { sent += b; return true; }, nullptr);
  output::StatusScreen status(console, HeldBoard());
  ASSERT_TRUE(status.Draw());
  ASSERT_TRUE(status.ShowTotals(Users(41)));
  ASSERT_TRUE(status.Update());
  EXPECT_EQ(console.TheScreen().RowText(16), "Users on Held Board : 41");
  ASSERT_TRUE(status.ShowTotals(Users(42)));
  ASSERT_TRUE(status.Update());
  console.Finish();
  EXPECT_NE(sent.find("\nUsers on Held Board : 42\n"), std::string::npos) << sent;
  EXPECT_EQ(sent.find(": 41"), std::string::npos);
}

}  // namespace
