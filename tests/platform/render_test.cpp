/*
 * Drives RenderChanges and RenditionBytes with made-up capabilities whose names can be read in the
 * output. A test builds a shown and a wanted Screen, asks for the bytes that turn one into the
 * other, and either compares them exactly or feeds them to TokenTerminal, which replays them into
 * a grid. The TermState handed over must agree with what the terminal really shows, since the
 * renderer leaves out moves and renditions it believes are in force. Foreground, full colour and
 * intensity-only styles are each covered.
 */
#include "platform/render.h"

#include <gtest/gtest.h>

#include "platform/console.h"

namespace platform {
namespace {

// Streamed text's style: foreground colours on the terminal's own background.
const Style kFg{ColourMode::kForeground, 0x07};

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
  // With 8 colours only setaf 0 to 7 are filled, so a bright colour has to be made from bold and a
  // dark one.
  for (int c = 0; c < (colours >= 16 ? 16 : 8); ++c) caps.setaf[c] = "\x01" "af" + std::to_string(c) + "\x02";
  // Cells are numbered along the rows from 0, while the token holds the column and row counted
  // from 1: index 343 is 4 * 80 + 23, so it gives "cup24,5".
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
  // Replays bytes in order: a token changes the rendition, the position or the whole grid, and
  // anything else is one glyph written at the current position. A token must be complete within a
  // single call, because its end is looked for in the same bytes.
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
          // Renditions pile up in the order sent until sgr0 empties them, so the same tokens in
          // another order would not compare equal.
          current += "\x01" + token + "\x02";
        }
        continue;
      }
      auto lead = static_cast<unsigned char>(bytes[i]);
      // The lead byte gives the length of the UTF-8 sequence, so a glyph of three bytes still
      // fills one cell and counts once.
      std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      ASSERT_GE(lead, 0x20) << "control byte reached the terminal";
      // These two checks keep a bad cup token from indexing outside the grids below.
      ASSERT_LE(row, Screen::kRows);
      ASSERT_LE(column, Screen::kColumns);
      glyph[row - 1][column - 1] = std::string(bytes.substr(i, len));
      rendition[row - 1][column - 1] = current;
      ++glyphs;
      i += len;
      // After the last column the position stays put instead of wrapping, so the renderer has to
      // send a cup before writing on the next row.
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
        // The sgr0 at the front is cut off because Apply clears the rendition on that token and
        // does not record it.
        std::string want = RenditionBytes(cell.attribute, kFg, caps).substr(caps.sgr0.size());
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

// Leaves the screen's position just after the text and its attribute changed. Tests therefore call
// MoveTo afterwards when the final position matters, as RenderChanges moves the terminal there
// last.
void Text(Screen& s, int col, int row, std::uint8_t attribute, std::string_view text) {
  s.MoveTo(col, row);
  s.attribute = attribute;
  // Taking each byte as unsigned keeps codes above 127 positive: \xfe arrives as 254.
  for (unsigned char ch : text) s.Put(ch);
}

TEST(Render, PcColoursMapToTheTerminalsColours) {
  // PC order: black blue green cyan red magenta brown grey, then the bright ones.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // The mapping swaps bits 0 and 2 and keeps bits 1 and 3: PC 1 (blue) becomes 4, and 14 (1110)
  // becomes 11 (1011).
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColourOf(pc), ansi[pc]) << pc;

  TermCaps caps = TokenCaps(16);
  EXPECT_EQ(RenditionBytes(0x07, kFg, caps), "\x01sgr0\x02");
  EXPECT_EQ(RenditionBytes(0x17, kFg, caps), "\x01sgr0\x02");  // background ignored
  EXPECT_EQ(RenditionBytes(0x01, kFg, caps), "\x01sgr0\x02\x01" "af4\x02");
  EXPECT_EQ(RenditionBytes(0x0C, kFg, caps), "\x01sgr0\x02\x01" "af9\x02");
  // The top bit asks for blinking and the low four bits pick the colour: 0x8E is blink plus 14,
  // sent as af11.
  EXPECT_EQ(RenditionBytes(0x8E, kFg, caps), "\x01sgr0\x02\x01" "af11\x02\x01" "blink\x02");
  EXPECT_EQ(RenditionBytes(0x87, kFg, caps), "\x01sgr0\x02\x01" "af7\x02\x01" "blink\x02");

  // Eight colours: bright is bold; no colours at all: bold alone.
  TermCaps eight = TokenCaps(8);
  EXPECT_EQ(RenditionBytes(0x0C, kFg, eight), "\x01sgr0\x02\x01" "bold\x02\x01" "af1\x02");
  TermCaps mono = TokenCaps(8);
  // With no setaf strings and no colours, only the brightness bit can show: 0x0F turns bold while
  // 0x02 looks like the default.
  mono.setaf.fill("");
  mono.colours = 0;
  EXPECT_EQ(RenditionBytes(0x0F, kFg, mono), "\x01sgr0\x02\x01" "bold\x02");
  EXPECT_EQ(RenditionBytes(0x02, kFg, mono), "\x01sgr0\x02");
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
  // Matches a fresh TokenTerminal: position 1,1 and no rendition tokens in force.
  TermState state{1, 1, RenditionOf(0x07, kFg)};
  std::string bytes = RenderChanges(&shown, wanted, kFg, caps, state);
  term.Apply(bytes);
  term.ExpectShows(wanted, caps);
  EXPECT_EQ(term.glyphs, 7 + 6 + 6);
  EXPECT_EQ(Cp437ToUtf8(27), "\xE2\x86\x90");
  // The six glyphs are found as one unbroken run, so no token was sent between them.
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
  // The grid is filled directly, not through Apply, so the glyph count stays 0 and counts only
  // what the update sends.
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kColumns; ++c) term.glyph[r - 1][c - 1] = Cp437ToUtf8(shown.At(c, r).ch);
  term.column = shown.column;
  term.row = shown.row;
  TermState state{shown.column, shown.row, RenditionOf(0x0B, kFg)};
  std::string bytes = RenderChanges(&shown, wanted, kFg, caps, state);
  term.Apply(bytes);
  EXPECT_EQ(term.glyphs, 1);  // "41" to "42": one cell
  EXPECT_EQ(term.glyph[4][23], "2");
  // The 4 in column 23 is unchanged, so the move goes to column 24. No rendition is sent because
  // the state already holds that of 0x0B, and the last move restores the wanted position, 25,6.
  EXPECT_EQ(bytes, "\x01" "cup24,5\x02" "2\x01" "cup25,6\x02");

  // Nothing changed: nothing to send.
  EXPECT_EQ(RenderChanges(&wanted, wanted, kFg, caps, state), "");
}

TEST(Render, ForgottenStateIsSetAgain) {
  TermCaps caps = TokenCaps();
  Screen shown = BlankScreen();
  Screen wanted = BlankScreen();
  Text(wanted, 80, 1, 0x09, "ab");  // wraps to the next row
  wanted.MoveTo(1, 1);
  // A default state forces both a cup and a full rendition before the first glyph, even though the
  // terminal might already be right.
  TermState state;  // nothing known
  std::string bytes = RenderChanges(&shown, wanted, kFg, caps, state);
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
  TermState state{8, 1, RenditionOf(0x07, kFg)};  // just after "Tolvane"
  std::string bytes = RenderChanges(&shown, wanted, kFg, caps, state);
  // The blank in column 8 is unchanged but is written again, as one byte is shorter than a cup to
  // column 9. The same goes for the three blanks in "a   b", while the long gap up to column 40 is
  // jumped.
  EXPECT_EQ(bytes, " subscription\x01" "cup1,2\x02\x01sgr0\x02\x01" "af14\x02" "a   b\x01" "cup40,2\x02" "far\x01" "cup1,3\x02");
  TokenTerminal term;
  // Brings the terminal to what the shown screen and the state describe, leaving the position at
  // 8,1.
  term.Apply("Tolvane");
  term.Apply(bytes);
  term.ExpectShows(wanted, caps);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

const Style kFull{ColourMode::kFull, 0x07};
const Style kMono{ColourMode::kIntensity, 0x07};

TermCaps TokenCapsWithBackgrounds() {
  TermCaps caps = TokenCaps(16);
  // Eight entries are enough, as a background takes three bits of the attribute.
  for (int c = 0; c < 8; ++c) caps.setab[c] = "\x01" "ab" + std::to_string(c) + "\x02";
  return caps;
}

TEST(Render, FullColourGivesEveryRenditionItsForegroundAndBackground) {
  TermCaps caps = TokenCapsWithBackgrounds();
  // The start-up attribute is grey on black like any other, not the terminal's default.
  EXPECT_EQ(RenditionBytes(0x07, kFull, caps), "\x01sgr0\x02\x01" "af7\x02\x01" "ab0\x02");
  // 0x1E splits into foreground 14, sent as af11, and background 1, sent as ab4.
  EXPECT_EQ(RenditionBytes(0x1E, kFull, caps), "\x01sgr0\x02\x01" "af11\x02\x01" "ab4\x02");
  EXPECT_EQ(RenditionBytes(0x8C, kFull, caps), "\x01sgr0\x02\x01" "af9\x02\x01" "ab0\x02\x01" "blink\x02");
  TermCaps eight = TokenCapsWithBackgrounds();
  eight.colours = 8;
  EXPECT_EQ(RenditionBytes(0x0B, kFull, eight), "\x01sgr0\x02\x01" "bold\x02\x01" "af6\x02\x01" "ab0\x02");
}

TEST(Render, FullColourPaintsEveryCellOfAClearedTerminal) {
  TermCaps caps = TokenCapsWithBackgrounds();
  Screen wanted = BlankScreen();
  Text(wanted, 1, 1, 0x0E, "Tolvane");
  Text(wanted, 10, 5, 0x1F, "  boxed  ");  // blanks on blue
  wanted.MoveTo(1, 18);
  TermState state{1, 1, -1};
  // A null shown screen means no cell can be taken as already right, so blanks are sent too.
  std::string bytes = RenderChanges(nullptr, wanted, kFull, caps, state);
  TokenTerminal term;
  term.Apply(bytes);
  EXPECT_EQ(term.glyphs, Screen::kColumns * Screen::kRows);
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kColumns; ++c) {
      const Cell& cell = wanted.At(c, r);
      // Backgrounds go through the same colour mapping: 0x1F has background 1, so its cells,
      // blanks included, must carry ab4.
      std::string background = "\x01" "ab" + std::to_string(AnsiColourOf((cell.attribute >> 4) & 7)) + "\x02";
      const std::string& shown = term.rendition[r - 1][c - 1];
      ASSERT_NE(shown.find(background), std::string::npos) << c << "," << r;
      if (cell.ch != ' ') {
        EXPECT_EQ(shown, RenditionBytes(cell.attribute, kFull, caps).substr(caps.sgr0.size())) << c << "," << r;
      }
    }
  }
  EXPECT_EQ(term.row, 18);
  // One rendition per change of attribute along the rows, not one per cell.
  EXPECT_LT(bytes.size(), 2600u);

  // Afterwards a blank is sent again when its background changes, not its foreground.
  Screen next = wanted;
  next.At(40, 10).attribute = 0x0C;
  // 0x47 has background 4, so this blank is sent once with ab1. Its neighbour at column 40 only
  // changes foreground and is skipped.
  next.At(41, 10).attribute = 0x47;
  TermState now = state;
  EXPECT_EQ(RenderChanges(&wanted, next, kFull, caps, now),
            "\x01" "cup41,10\x02\x01sgr0\x02\x01" "af7\x02\x01" "ab1\x02 \x01" "cup1,18\x02");
}

TEST(Render, RowsBelowTheTerminalsLastAreLeftOut) {
  TermCaps caps = TokenCapsWithBackgrounds();
  caps.height = 20;
  Screen wanted = BlankScreen();
  Text(wanted, 1, 21, 0x0E, "below");
  wanted.MoveTo(1, 18);
  TermState state{1, 1, -1};
  std::string bytes = RenderChanges(nullptr, wanted, kFull, caps, state);
  EXPECT_EQ(bytes.find("cup1,21"), std::string::npos);
  EXPECT_EQ(bytes.find("below"), std::string::npos);
  // Shows that the cut falls after row 20 and not before it.
  EXPECT_NE(bytes.find("cup1,20"), std::string::npos);
  caps.height = 40;  // a taller terminal shows the 25 rows
  state = TermState{1, 1, -1};
  EXPECT_NE(RenderChanges(nullptr, wanted, kFull, caps, state).find("below"), std::string::npos);
}

TEST(Render, IntensityAloneIsBoldOrTheDefault) {
  TermCaps caps = TokenCapsWithBackgrounds();
  struct Case {
    std::uint8_t attribute, normal;
    const char* bytes;
  } cases[] = {
      {0x07, 0x07, "\x01sgr0\x02"},                  // start-up: the default rendition
      {0x0F, 0x07, "\x01sgr0\x02\x01" "bold\x02"},   // high intensity
      {0x0E, 0x07, "\x01sgr0\x02\x01" "bold\x02"},   // a bright colour
      {0x03, 0x07, "\x01sgr0\x02"},                  // a dark colour
      {0x8C, 0x07, "\x01sgr0\x02\x01" "bold\x02"},   // blinking: intensity, no blink
      {0x1F, 0x07, "\x01sgr0\x02\x01" "bold\x02"},   // background dropped
      {0x0F, 0x0F, "\x01sgr0\x02"},                  // a bright start-up attribute
      {0x07, 0x0F, "\x01sgr0\x02"},                  // low intensity of it
  };
  // Bold appears only when the attribute has the brightness bit (0x08) and the normal attribute
  // lacks it: 0x0F against 0x07 is bold, 0x0F against 0x0F is not.
  for (const Case& c : cases) {
    Style style{ColourMode::kIntensity, c.normal};
    EXPECT_EQ(RenditionBytes(c.attribute, style, caps), c.bytes) << int(c.attribute) << " " << int(c.normal);
  }

  Screen shown = BlankScreen();
  Screen wanted = BlankScreen();
  // Puts each of the 256 attributes in a cell of its own, filling three rows and 16 cells of the
  // fourth. The glyph x cannot be mistaken for part of the token names searched for below.
  for (int a = 0; a < 256; ++a) wanted.cells[static_cast<std::size_t>(a)] = Cell{'x', static_cast<std::uint8_t>(a)};
  TermState state{1, 1, 0};
  std::string bytes = RenderChanges(&shown, wanted, kMono, caps, state);
  EXPECT_EQ(bytes.find("af"), std::string::npos);
  EXPECT_EQ(bytes.find("ab"), std::string::npos);
  EXPECT_EQ(bytes.find("blink"), std::string::npos);
}

}  // namespace
}  // namespace platform
