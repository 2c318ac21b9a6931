#include "platform/render.h"

#include <gtest/gtest.h>

#include "platform/console.h"

namespace platform {
namespace {

// Capabilities as readable tokens between \x01 and \x02: no glyph holds either byte.
TermCaps TokenCaps(int colours = 16) {
  TermCaps caps;
  caps.clear = "\x01" "clear\x02";
  caps.civis = "\x01" "civis\x02";
  caps.cnorm = "\x01" "cnorm\x02";
  caps.sgr0 = "\x01" "sgr0\x02";
  caps.bold = "\x01" "bold\x02";
  caps.blink = "\x01" "blink\x02";
  caps.bel = "\x01" "bel\x02";
  caps.colours = colours;
  for (int c = 0; c < (colours >= 16 ? 16 : 8); ++c) caps.setaf[c] = "\x01" "af" + std::to_string(c) + "\x02";
  for (int i = 0; i < Screen::kColumns * Screen::kRows; ++i) {
    caps.cup[i] = "\x01" "cup" + std::to_string(i % Screen::kColumns + 1) + "," +
                  std::to_string(i / Screen::kColumns + 1) + "\x02";
  }
  return caps;
}

// A terminal that understands the tokens: each cell keeps its glyph and the rendition
// tokens in force when it was written.
struct TokenTerminal {
  std::string glyph[Screen::kRows][Screen::kColumns];
  std::string rendition[Screen::kRows][Screen::kColumns];
  std::string current;
  int column = 1, row = 1;
  int cups = 0, glyphs = 0;

  TokenTerminal() { Blank(); }
  void Blank() {
    for (auto& r : glyph) for (auto& g : r) g = " ";
    for (auto& r : rendition) for (auto& g : r) g.clear();
  }
  void Apply(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x01') {
        std::size_t end = bytes.find('\x02', i);
        std::string token(bytes.substr(i + 1, end - i - 1));
        i = end + 1;
        if (token == "sgr0") {
          current.clear();
        } else if (token == "clear") {
          Blank();
          column = row = 1;
        } else if (token.rfind("cup", 0) == 0) {
          std::sscanf(token.c_str(), "cup%d,%d", &column, &row);
          ++cups;
        } else {
          current += "\x01" + token + "\x02";
        }
        continue;
      }
      auto lead = static_cast<unsigned char>(bytes[i]);
      std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      ASSERT_GE(lead, 0x20) << "control byte reached the terminal";
      ASSERT_LE(row, Screen::kRows);
      ASSERT_LE(column, Screen::kColumns);
      glyph[row - 1][column - 1] = std::string(bytes.substr(i, len));
      rendition[row - 1][column - 1] = current;
      ++glyphs;
      i += len;
      if (column < Screen::kColumns) ++column;
    }
  }
  // Every cell shows the wanted glyph; every non-blank in the wanted rendition.
  void ExpectShows(const Screen& wanted, const TermCaps& caps) {
    for (int r = 1; r <= Screen::kRows; ++r) {
      for (int c = 1; c <= Screen::kColumns; ++c) {
        const Cell& cell = wanted.At(c, r);
        EXPECT_EQ(glyph[r - 1][c - 1], Cp437ToUtf8(cell.ch)) << c << "," << r;
        if (cell.ch == ' ') continue;
        std::string want = RenditionBytes(cell.attribute, 0x07, caps).substr(caps.sgr0.size());
        EXPECT_EQ(rendition[r - 1][c - 1], want) << c << "," << r;
      }
    }
    EXPECT_EQ(column, wanted.column);
    EXPECT_EQ(row, wanted.row);
  }
};

Screen BlankScreen() {
  Screen s;
  s.cells.fill(Cell{' ', 0x07});
  return s;
}

void Text(Screen& s, int col, int row, std::uint8_t attribute, std::string_view text) {
  s.MoveTo(col, row);
  s.attribute = attribute;
  for (unsigned char ch : text) s.Put(ch);
}

TEST(Render, PcColoursMapToTheTerminalsColours) {
  // PC order: black blue green cyan red magenta brown grey, then the bright ones.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColourOf(pc), ansi[pc]) << pc;

  TermCaps caps = TokenCaps(16);
  EXPECT_EQ(RenditionBytes(0x07, 0x07, caps), "\x01sgr0\x02");
  EXPECT_EQ(RenditionBytes(0x17, 0x07, caps), "\x01sgr0\x02");  // background ignored
  EXPECT_EQ(RenditionBytes(0x01, 0x07, caps), "\x01sgr0\x02\x01" "af4\x02");
  EXPECT_EQ(RenditionBytes(0x0C, 0x07, caps), "\x01sgr0\x02\x01" "af9\x02");
  EXPECT_EQ(RenditionBytes(0x8E, 0x07, caps), "\x01sgr0\x02\x01" "af11\x02\x01" "blink\x02");
  EXPECT_EQ(RenditionBytes(0x87, 0x07, caps), "\x01sgr0\x02\x01" "af7\x02\x01" "blink\x02");

  // Eight colours: bright is bold; no colours at all: bold alone.
  TermCaps eight = TokenCaps(8);
  EXPECT_EQ(RenditionBytes(0x0C, 0x07, eight), "\x01sgr0\x02\x01" "bold\x02\x01" "af1\x02");
  TermCaps mono = TokenCaps(8);
  mono.setaf.fill("");
  mono.colours = 0;
  EXPECT_EQ(RenditionBytes(0x0F, 0x07, mono), "\x01sgr0\x02\x01" "bold\x02");
  EXPECT_EQ(RenditionBytes(0x02, 0x07, mono), "\x01sgr0\x02");
}

TEST(Render, TurnsTheShownScreenIntoTheWantedOne) {
  TermCaps caps = TokenCaps();
  Screen shown = BlankScreen();
  Screen wanted = BlankScreen();
  Text(wanted, 1, 1, 0x0E, "Tolvane");
  Text(wanted, 70, 3, 0x8C, "\x1b[2J\x07\xfe");  // control bytes from data are glyphs
  Text(wanted, 74, 25, 0x02, "corner");        // the bottom row
  wanted.MoveTo(10, 12);
  TokenTerminal term;
  TermState state{1, 1, RenditionOf(0x07)};
  std::string bytes = RenderChanges(shown, wanted, 0x07, caps, state);
  term.Apply(bytes);
  term.ExpectShows(wanted, caps);
  EXPECT_EQ(term.glyphs, 7 + 6 + 6);
  EXPECT_EQ(Cp437ToUtf8(27), "\xE2\x86\x90");
  EXPECT_NE(bytes.find("\xE2\x86\x90[2J\xE2\x80\xA2\xE2\x96\xA0"), std::string::npos);
}

TEST(Render, SendsOnlyCellsThatChanged) {
  TermCaps caps = TokenCaps();
  Screen shown = BlankScreen();
  Text(shown, 1, 5, 0x0B, "Users processed:      41");
  Text(shown, 1, 6, 0x0B, "Users lowered:         3");
  Screen wanted = shown;
  Text(wanted, 23, 5, 0x0B, "42");
  wanted.MoveTo(shown.column, shown.row);
  // A blank shows the same whatever its colour: the background is never set.
  wanted.At(40, 10).attribute = 0x0C;

  TokenTerminal term;
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kColumns; ++c) term.glyph[r - 1][c - 1] = Cp437ToUtf8(shown.At(c, r).ch);
  term.column = shown.column;
  term.row = shown.row;
  TermState state{shown.column, shown.row, RenditionOf(0x0B)};
  std::string bytes = RenderChanges(shown, wanted, 0x07, caps, state);
  term.Apply(bytes);
  EXPECT_EQ(term.glyphs, 1);  // "41" to "42": one cell
  EXPECT_EQ(term.glyph[4][23], "2");
  EXPECT_EQ(bytes, "\x01" "cup24,5\x02" "2\x01" "cup25,6\x02");

  // Nothing changed: nothing to send.
  EXPECT_EQ(RenderChanges(wanted, wanted, 0x07, caps, state), "");
}

TEST(Render, ForgottenStateIsSetAgain) {
  TermCaps caps = TokenCaps();
  Screen shown = BlankScreen();
  Screen wanted = BlankScreen();
  Text(wanted, 80, 1, 0x09, "ab");  // wraps to the next row
  wanted.MoveTo(1, 1);
  TermState state;  // nothing known
  std::string bytes = RenderChanges(shown, wanted, 0x07, caps, state);
  EXPECT_EQ(bytes,
            "\x01" "cup80,1\x02\x01sgr0\x02\x01" "af12\x02" "a"
            "\x01" "cup1,2\x02" "b"
            "\x01" "cup1,1\x02");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(Render, ShortGapsAreWrittenAgainRatherThanJumpedOver) {
  TermCaps caps = TokenCaps();
  Screen shown = BlankScreen();
  Text(shown, 1, 1, 0x07, "Tolvane");
  Screen wanted = BlankScreen();
  Text(wanted, 1, 1, 0x07, "Tolvane subscription");
  Text(wanted, 1, 2, 0x0B, "a   b");
  Text(wanted, 40, 2, 0x0B, "far");
  wanted.MoveTo(1, 3);
  TermState state{8, 1, RenditionOf(0x07)};  // just after "Tolvane"
  std::string bytes = RenderChanges(shown, wanted, 0x07, caps, state);
  EXPECT_EQ(bytes, " subscription\x01" "cup1,2\x02\x01sgr0\x02\x01" "af14\x02" "a   b\x01" "cup40,2\x02" "far\x01" "cup1,3\x02");
  TokenTerminal term;
  term.Apply("Tolvane");
  term.Apply(bytes);
  term.ExpectShows(wanted, caps);
}

}  // namespace
}  // namespace platform
