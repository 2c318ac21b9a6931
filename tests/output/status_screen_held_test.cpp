// The status screen holds its figures and box back until the console next shows the
// screen. Whatever the moments of the updates, the screen must end exactly as writing
// every figure and box at once leaves it: the same cells, cursor and attribute.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "output/status_screen.h"
#include "platform/console.h"
#include "support/fake_platform.h"

namespace {

using platform::Screen;

// The fake platform with a console of the test's start-up attribute, whose plain
// end-of-run rows are kept.
class HeldPlatform : public testing_support::FakePlatform {
 public:
  explicit HeldPlatform(std::uint8_t normal)
      : console_([this](std::string_view b) { rows.append(b); return true; }, nullptr, normal) {}
  platform::Console& TheConsole() override { return console_; }
  std::string rows;

 private:
  platform::Console console_;
};

struct Night {
  Night(std::uint8_t normal, const accounting::AccountOptions& options) : plat(normal), run(plat) {
    run.options = options;
    run.config.systemName = "Held Board";
  }
  HeldPlatform plat;
  run::Run run;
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
    accounting::AccountOptions options;
    options.mono = random() % 2 == 0;
    options.mailShot = random() % 3 == 0;
    options.boardNo = random() % 2;
    options.warnDays = 10;
    const std::uint8_t normal = std::array<std::uint8_t, 4>{0x07, 0x17, 0x1F, 0x70}[random() % 4];
    Night eager(normal, options), held(normal, options);
    eager.plat.TheConsole().SetUpdateDue([] { return true; });
    // Now and then an update is due in the middle of a held stretch, too.
    std::mt19937 dueRandom(seed * 7919);
    held.plat.TheConsole().SetUpdateDue([&dueRandom] { return dueRandom() % 8 == 0; });

    output::DrawStatusScreen(eager.run);
    output::DrawStatusScreen(held.run);
    const int records = 1 + static_cast<int>(random() % 80);
    for (int k = 1; k <= records; ++k) {
      accounting::RunTotals totals;
      totals.usersRead = k;
      totals.adjusted = Figure(random);
      totals.pendingRenewals = Figure(random);
      totals.lowered = Figure(random);
      totals.totalDownloadKb = Figure(random);
      totals.totalUploadKb = Figure(random);
      totals.totalDownloads = Figure(random);
      totals.totalUploads = Figure(random);
      // Often a figure stands still from one record to the next.
      if (random() % 3 == 0) {
        totals = eager.run.totals;
        totals.usersRead = k;
      }
      for (Night* night : {&eager, &held}) {
        night->run.totals = totals;
        output::ShowRunningTotals(night->run);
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
        for (Night* night : {&eager, &held}) {
          night->run.record = user;
          if (notice) night->run.statusText = status;
          output::ShowLastUser(night->run);
          ASSERT_EQ(night->run.statusText, std::string(32, ' '));
        }
      }
      if (random() % 5 == 0) {
        held.plat.TheConsole().Flush();
        ExpectSameScreen(eager.plat.TheConsole(), held.plat.TheConsole(), "record " + std::to_string(k));
      }
    }
    for (Night* night : {&eager, &held}) {
      ++night->run.totals.usersRead;
      output::ShowRunningTotals(night->run);
      night->plat.TheConsole().MoveTo(1, 18);
      night->plat.TheConsole().Finish();
    }
    ExpectSameScreen(eager.plat.TheConsole(), held.plat.TheConsole(), "the end");
    EXPECT_EQ(eager.plat.rows, held.plat.rows);
  }
}

}  // namespace
