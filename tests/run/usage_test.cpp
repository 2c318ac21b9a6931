#include <gtest/gtest.h>

#include "run/night.h"
#include "support/fake_platform.h"

namespace {

// The fake platform with a console whose start-up attribute the test chooses, so that
// normal, high and low intensity can be told apart in the screen model.
class ColourPlatform : public testing_support::FakePlatform {
 public:
  explicit ColourPlatform(std::uint8_t normal)
      : console_([this](std::string_view b) { consoleOutput.append(b); return true; }, nullptr,
                 normal) {}
  platform::Console& TheConsole() override { return console_; }

 private:
  platform::Console console_;
};

// The attribute every written character of columns [from, to] of a row has; 0 when mixed.
std::uint8_t RowAttribute(const platform::Screen& s, int row, int from = 1, int to = 80) {
  std::uint8_t seen = 0;
  for (int col = from; col <= to; ++col) {
    const platform::Cell& c = s.At(col, row);
    if (c.ch == ' ') continue;
    if (seen != 0 && c.attribute != seen) return 0;
    seen = c.attribute;
  }
  return seen;
}

TEST(UsageScreen, TwentyThreeLinesWithTheirIntensities) {
  for (std::uint8_t normal : {std::uint8_t{0x07}, std::uint8_t{0x1E}}) {
    SCOPED_TRACE(static_cast<int>(normal));
    ColourPlatform fake(normal);
    platform::Console& console = fake.TheConsole();
    console.SetColour(2);  // the screen starts in some attribute of its own
    const std::uint8_t current = console.Attribute();
    const std::uint8_t high = normal | 0x08, low = normal & 0xF7;

    EXPECT_EQ(run::RunProgram(fake, {}), 6);
    const platform::Screen& s = console.TheScreen();
    EXPECT_EQ(s.row, 24);  // 23 lines, each with its line end
    EXPECT_EQ(RowAttribute(s, 1), current);
    for (int row : {3, 4, 5}) EXPECT_EQ(RowAttribute(s, row), (current | 0x08)) << row;
    EXPECT_EQ(s.RowText(7).substr(0, 16), "Account  Mode - ");
    EXPECT_EQ(RowAttribute(s, 7, 1, 16), normal);
    EXPECT_EQ(RowAttribute(s, 7, 17), high);
    EXPECT_EQ(s.RowText(8).substr(0, 16), "MailShot Mode - ");
    EXPECT_EQ(RowAttribute(s, 8, 1, 16), low);
    EXPECT_EQ(RowAttribute(s, 8, 17), high);
    for (int row = 10; row <= 23; ++row) EXPECT_EQ(RowAttribute(s, row), low) << row;
    for (int row : {2, 6, 9}) EXPECT_EQ(s.RowText(row), "") << row;
    EXPECT_EQ(s.RowText(23), "      /N    = Non-Colour, Monochrome mode");
    EXPECT_TRUE(fake.sounds.empty());
    // No file touched; only the line that says why.
    EXPECT_EQ(fake.log, std::vector<std::string>{"WriteErrorLine Tolvane: no options were given"});
  }
}

}  // namespace
