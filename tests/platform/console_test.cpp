/*
 * These tests drive the console through a sink that collects its output and compare the exact
 * bytes sent. With terminal capabilities the sequences appear as readable tokens such as <5,20>
 * for column and row, and without them the output is plain text. Text streams until the first
 * Clear; after that, writes change a screen model, and only differences go out. With direct video
 * on and a clock set, they wait until the refresh period has passed or something forces them out.
 * Many expectations therefore depend on the order of Clear, clock steps and Flush.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/posix/terminal.h"
#include "support/token_caps.h"

namespace platform {
namespace {

// The console gets the address of caps, and its lambdas capture this, so caps, sent and now are
// declared first and an object must stay where it was built.
struct TerminalConsole {
  TermCaps caps = testing_support::TokenCaps();
  std::string sent;
  std::int64_t now = 1000;
  Console console{[this](std::string_view b) { sent += b; return true; }, &caps};
  TerminalConsole() { console.SetClock([this] { return now; }); }
  // Returns what was sent and empties the buffer, so each check sees only the bytes since the
  // previous Take(). Calls made just to drop earlier output rely on this as well.
  std::string Take() { return std::exchange(sent, std::string()); }
};

TEST(TerminalConsole, BeforeTheFirstClearTextStreamsAtTheTerminalsCursor) {
  TerminalConsole t;
  t.console.Write("Usage:");
  t.console.LineEnd();
  t.console.HighIntensity();
  t.console.Write("/E");
  t.console.NormalIntensity();
  t.console.Write(" x");
  t.console.MoveTo(5, 20);
  // 20 is 16 for blinking plus colour 4. Red is 4 in the PC's order but 1 in the terminal's, hence
  // <af1>.
  t.console.SetColour(20);  // red, blinking
  t.console.Write("!");
  // The rendition the terminal was left in is not known: the first text sets it.
  EXPECT_EQ(t.Take(), "<sgr0>Usage:\n<sgr0><af15>/E<sgr0> x<5,20><sgr0><af1><blink>!");
  // The run hands the terminal back in its normal rendition.
  t.console.Finish();
  EXPECT_EQ(t.Take(), "<sgr0>");
}

TEST(TerminalConsole, DirectVideoIsCoalescedAndFlushedOnDemand) {
  TerminalConsole t;
  t.console.SetDirectVideo(true);
  t.console.Clear();
  EXPECT_EQ(t.Take(), "<sgr0><clear>");
  t.now += 5;
  // A pass over many users within one refresh period sends nothing until it is due.
  for (int i = 0; i < 1000; ++i) {
    // Every number overwrites the one before it in the model, so the terminal gets to see only the
    // last, 999, with a single cursor move.
    t.console.MoveTo(10, 5);
    t.console.Write(std::to_string(i));
  }
  EXPECT_EQ(t.Take(), "");
  t.console.Flush();
  EXPECT_EQ(t.Take(), "<10,5>999");
  // The terminal already matches the model, so a second flush has nothing to send.
  t.console.Flush();
  EXPECT_EQ(t.Take(), "");

  // Over simulated seconds, at most one update per refresh period.
  std::uint64_t before = t.console.BytesSent();
  int updates = 0;
  for (int i = 0; i < 100000; ++i) {
    t.now += 1;  // one user a millisecond
    t.console.MoveTo(10, 5);
    t.console.Write(std::to_string(i));
    if (!t.Take().empty()) ++updates;
  }
  // The allowance of one either way covers the partial periods at the start and the end.
  EXPECT_LE(updates, 100000 / Console::kRefreshMs + 1);
  EXPECT_GE(updates, 100000 / Console::kRefreshMs - 1);
  // Sent one by one, the 100000 writes would take over a million bytes: each needs the six of
  // "<10,5>" and up to five digits.
  EXPECT_LT(t.console.BytesSent() - before, 40000u);

  t.console.MoveTo(1, 25);
  t.console.Write("end");
  // Finish sends what is still waiting before it resets the rendition; otherwise the last text
  // would be lost.
  t.console.Finish();
  std::string last = t.Take();
  EXPECT_EQ(last.substr(last.size() - 15), "<1,25>end<sgr0>");
}

TEST(TerminalConsole, WithoutDirectVideoEveryChangeGoesOutAtOnce) {
  TerminalConsole t;
  t.console.Clear();
  t.Take();
  t.console.MoveTo(3, 2);
  EXPECT_EQ(t.Take(), "<3,2>");
  // 9 is 8 for bright plus 1 for blue. Blue is 4 in the terminal's order, so bright blue becomes
  // 12.
  t.console.SetColour(9);
  t.console.Write("ab");
  EXPECT_EQ(t.Take(), "<sgr0><af12>ab");
  // On a display the end of a line is a cursor move to the next row, not a newline character.
  t.console.LineEnd();
  EXPECT_EQ(t.Take(), "<1,3>");
}

TEST(TerminalConsole, CursorShapeHidesAndShowsAfterWhatIsDrawn) {
  TerminalConsole t;
  t.console.SetDirectVideo(true);
  t.console.Clear();
  t.Take();
  t.now += 1;
  t.console.Write("x");
  // Only 1 ms has passed, so "x" is still waiting. The change of shape has to send it first, or
  // the cursor would be hidden ahead of the text drawn before it.
  t.console.SetCursorShape({kCursorHiddenStart, 7});
  EXPECT_EQ(t.Take(), "x<civis>");
  EXPECT_EQ(t.console.GetCursorShape(), (CursorShape{kCursorHiddenStart, 7}));
  t.console.SetCursorShape({6, 7});
  EXPECT_EQ(t.Take(), "<cnorm>");
}

// Cells written through /B go out as the same text written there would, and leave the
// cursor where that text would: cells the terminal shows already cost nothing.
TEST(TerminalConsole, CellsAtTheCursorGoOutAsTheSameTextWould) {
  TerminalConsole cells, text;
  for (TerminalConsole* t : {&cells, &text}) {
    t->console.Clear();
    t->console.MoveTo(78, 2);
    t->Take();
  }
  const std::array<Cell, 4> four{{{'a', 0x07}, {'b', 0x07}, {'c', 0x07}, {' ', 0x07}}};
  // The second argument is how far the cursor moves, which may be less than the number of cells.
  // The fourth cell is a blank that the screen shows already, so it adds nothing to the output.
  cells.console.PutCells(four, 3);
  text.console.Write("abc");
  EXPECT_EQ(cells.Take(), text.Take());
  EXPECT_EQ(cells.console.TheScreen().column, 1);  // past column 80: the next row
  EXPECT_EQ(cells.console.TheScreen().row, 3);

  cells.console.MoveTo(78, 2);
  cells.Take();
  // These two cells still hold a and b from before, so nothing is sent, yet the model's cursor
  // moves on from 78 to 80.
  cells.console.PutCells(std::span<const Cell>(four.data(), 2), 2);
  EXPECT_EQ(cells.Take(), "");
  EXPECT_EQ(cells.console.TheScreen().column, 80);
}

TEST(TerminalConsole, UpdateIsDueAtOnceWithoutDirectVideoAndOncePerPeriodWithIt) {
  TerminalConsole t;
  EXPECT_TRUE(t.console.UpdateDue());  // streamed text goes out as written
  t.console.Clear();
  EXPECT_TRUE(t.console.UpdateDue());
  t.console.SetDirectVideo(true);
  t.console.Write("x");
  t.now += 5;
  // The period is counted from this flush. One millisecond short of it no update is due; at
  // exactly kRefreshMs one is.
  t.console.Flush();
  EXPECT_FALSE(t.console.UpdateDue());
  t.now += Console::kRefreshMs - 1;
  EXPECT_FALSE(t.console.UpdateDue());
  t.now += 1;
  EXPECT_TRUE(t.console.UpdateDue());

  Console plain([](std::string_view) { return true; }, nullptr);
  EXPECT_TRUE(plain.UpdateDue());
  plain.Clear();
  EXPECT_FALSE(plain.UpdateDue());  // a display without a terminal is shown at the end
}

// A failed write to the operator stays failed: nothing more is sent and every later
// operation says so, so the run can end before it writes anything else.
TEST(PlainConsole, AFailedWriteIsKeptAndNothingMoreIsSent) {
  // EPIPE is kept as it is. The 0 stands for a sink that fails without setting errno, which would
  // otherwise look like no failure at all.
  for (int error : {EPIPE, 0}) {
    SCOPED_TRACE(error);
    std::string sent;
    bool broken = false;
    Console console(
        [&](std::string_view b) {
          if (broken) {
            errno = error;
            return false;
          }
          sent += b;
          return true;
        },
        nullptr);
    EXPECT_TRUE(console.Write("one"));
    EXPECT_EQ(console.Failure(), 0);
    broken = true;
    EXPECT_FALSE(console.LineEnd());
    const int kept = error != 0 ? error : EIO;  // a failure that names no error
    EXPECT_EQ(console.Failure(), kept);
    // The sink would accept bytes again, but the console must not try it: the later calls still
    // return false, the first error is kept and sent stays at "one".
    broken = false;
    EXPECT_FALSE(console.Write("two"));
    EXPECT_FALSE(console.LineEnd());
    EXPECT_FALSE(console.Finish());
    EXPECT_EQ(console.Failure(), kept);
    EXPECT_EQ(sent, "one");
  }
}

// A terminal that has backgrounds: the display is painted on them, streamed text is not.
struct ColourConsole : TerminalConsole {
  // The backgrounds are filled in after the console was built. It sees them because it holds a
  // pointer to caps and not a copy.
  ColourConsole() {
    for (int c = 0; c < 8; ++c) caps.setab[c] = "<ab" + std::to_string(c) + ">";
  }
};

TEST(TerminalConsole, TheDisplayCarriesItsBackgroundsAndStreamedTextDoesNot) {
  ColourConsole t;
  t.console.HighIntensity();
  t.console.Write("/E");
  t.console.NormalIntensity();
  t.console.Write(" x");
  EXPECT_EQ(t.Take(), "<sgr0><af15>/E<sgr0> x");
  t.console.Clear();
  std::string painted = t.Take();
  const std::string start = "<sgr0><clear><sgr0><af7><ab0>";
  EXPECT_EQ(painted.substr(0, start.size()), start);
  EXPECT_EQ(painted.find("<sgr0>", start.size()), std::string::npos);  // one rendition for it all
  // With backgrounds, clearing is not enough: all 2000 cells go out as blanks so that each gets
  // its colour.
  EXPECT_EQ(std::count(painted.begin(), painted.end(), ' '), 80 * 25);
  // 14 is 8 for bright plus 6, which is yellow and 3 in the terminal's order, hence <af11>.
  t.console.SetColour(14);  // yellow: the background stays black
  t.console.MoveTo(3, 2);
  t.console.Write("ab");
  EXPECT_EQ(t.Take(), "<3,2><sgr0><af11><ab0>ab");
  t.console.Finish();
  EXPECT_EQ(t.Take(), "<sgr0>");
}

TEST(TerminalConsole, MonochromeSendsNoColourAndRedrawsAShownDisplay) {
  ColourConsole t;
  t.console.SetMonochrome(true);
  t.console.HighIntensity();
  t.console.Write("/E");
  // Colour 2 lacks the bright bit, so in monochrome it only ends the bold. NormalIntensity then
  // changes nothing visible, and " x" follows without a new sequence.
  t.console.SetColour(2);
  t.console.Write("-");
  t.console.NormalIntensity();
  t.console.Write(" x");
  EXPECT_EQ(t.Take(), "<sgr0><bold>/E<sgr0>- x");
  t.console.Clear();
  t.console.SetColour(14);
  t.console.MoveTo(3, 2);
  t.console.Write("ab");
  std::string mono = t.Take();
  EXPECT_EQ(mono.find("<af"), std::string::npos);
  EXPECT_EQ(mono.find("<ab"), std::string::npos);
  EXPECT_NE(mono.find("<sgr0><bold>ab"), std::string::npos);
  // Back to colour: the display goes out again whole, on its backgrounds.
  t.console.SetMonochrome(false);
  std::string colour = t.Take();
  EXPECT_EQ(colour.substr(0, 13), "<sgr0><clear>");
  EXPECT_NE(colour.find("<sgr0><af11><ab0>ab"), std::string::npos);
  t.console.SetMonochrome(false);
  EXPECT_EQ(t.Take(), "");
}

TEST(TerminalConsole, NoColourOnTheTerminalOutweighsTheProgramsColour) {
  ColourConsole t;
  // As the terminal itself has no colour, both monochrome settings give the same picture. Bright
  // colour 12 becomes bold, and Clear needs no painted blanks because no background is in use.
  t.caps.noColour = true;
  t.console.SetMonochrome(false);
  t.console.Clear();
  t.console.SetColour(12);
  t.console.Write("x");
  t.console.SetMonochrome(true);  // nothing to change: no redraw
  t.console.SetMonochrome(false);
  std::string sent = t.Take();
  EXPECT_EQ(sent, "<sgr0><clear><sgr0><bold>x");
}

TEST(TerminalConsole, RedrawSendsTheWholeDisplayAndTheHiddenCursor) {
  ColourConsole t;
  t.console.Write("Starting");
  t.console.Redraw();  // streamed text has nothing to draw again: the rendition is set anew
  t.console.Write("!");
  EXPECT_EQ(t.Take(), "<sgr0>Starting<sgr0>!");
  t.console.SetDirectVideo(true);
  t.console.Clear();
  t.console.SetColour(10);
  t.console.MoveTo(5, 3);
  t.console.Write("Users");
  t.console.SetCursorShape({kCursorHiddenStart, 7});
  t.Take();
  t.console.Redraw();
  std::string again = t.Take();
  const std::string start = "<sgr0><clear><sgr0><af7><ab0>";
  EXPECT_EQ(again.substr(0, start.size()), start);
  EXPECT_NE(again.find("    <sgr0><af10><ab0>Users"), std::string::npos);
  // The five cells of "Users" are the only ones that are not blank.
  EXPECT_EQ(std::count(again.begin(), again.end(), ' '), 80 * 25 - 5);
  // A redraw also restores what the cells do not carry: the cursor's place after the text and its
  // hidden state.
  EXPECT_EQ(again.substr(again.size() - 13), "<10,3><civis>");
  t.console.Finish();
  t.Take();
  t.console.Redraw();  // the terminal was given back: nothing more
  EXPECT_EQ(t.Take(), "");
}

TEST(TerminalConsole, WithoutAClockEveryUpdateIsDue) {
  TermCaps caps = testing_support::TokenCaps();
  std::string sent;
  Console console([&](std::string_view b) { sent += b; return true; }, &caps);
  console.SetDirectVideo(true);
  // Clear leaves the cursor at the top left, so the first number needs no move. Each later one
  // does, because the previous digit pushed the cursor on.
  console.Clear();
  for (int i = 0; i < 3; ++i) {
    sent.clear();
    console.MoveTo(1, 1);
    console.Write(std::to_string(i));
    EXPECT_EQ(sent, i == 0 ? "0" : "<1,1>" + std::to_string(i)) << i;
    EXPECT_TRUE(console.UpdateDue());
  }
}

TEST(PlainConsole, WritesNoControlByteWhateverIsDrawn) {
  std::string sent;
  Console console([&](std::string_view b) { sent += b; return true; }, nullptr);
  console.SetColour(28);
  console.HighIntensity();
  // The escape and bell bytes in the name must not reach the output as controls. They are shown as
  // their code page 437 glyphs, an arrow and a bullet, so "[31m" stays harmless text.
  console.Write("Name: \x1b[31mEVIL\x07");
  console.SetCursorShape({kCursorHiddenStart, 7});
  console.LineEnd();
  console.SetDirectVideo(true);
  console.Clear();
  console.MoveTo(5, 5);
  console.Write("Users: 42 \x1b");
  console.Finish();
  // The cast matters where char is signed: the bytes of UTF-8 glyphs from 0x80 up would be
  // negative and fail the comparison.
  for (char c : sent) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  // The display is printed at the end without its empty rows above. The four spaces are columns 1
  // to 4 in front of the text.
  EXPECT_EQ(sent, "Name: \xE2\x86\x90[31mEVIL\xE2\x80\xA2\n    Users: 42 \xE2\x86\x90\n");
}

TEST(Cp437, EveryByteIsAGlyph) {
  EXPECT_EQ(Cp437ToUtf8(0), " ");
  EXPECT_EQ(Cp437ToUtf8(1), "\u263A");
  EXPECT_EQ(Cp437ToUtf8(27), "\u2190");
  EXPECT_EQ(Cp437ToUtf8(127), "\u2302");
  EXPECT_EQ(Cp437ToUtf8(0x80), "\u00C7");
  EXPECT_EQ(Cp437ToUtf8(0xB3), "\u2502");
  EXPECT_EQ(Cp437ToUtf8(0xE1), "\u00DF");
  EXPECT_EQ(Cp437ToUtf8(254), "\u25A0");
  EXPECT_EQ(Cp437ToUtf8(255), "\u00A0");
  // Covers the codes not listed above: each needs a glyph, and none may contain a control byte or
  // DEL.
  for (int b = 0; b < 256; ++b) {
    std::string_view g = Cp437ToUtf8(static_cast<std::uint8_t>(b));
    ASSERT_FALSE(g.empty()) << b;
    for (char c : g) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << b;
  }
}

TEST(Keyboard, EscapeSequencesAreOneKey) {
  // length is the number of bytes that the first key takes up. 0 means the sequence is still
  // incomplete and more bytes are needed. With two arrow keys in a row only the first 3 bytes
  // count, and in the last case the \r breaks the sequence off and is left for the next key.
  struct Case {
    std::string_view bytes;
    std::size_t length;
  } cases[] = {
      {"\x1b[A", 3},       {"\x1b[15~", 5},  {"\x1b[1;5C", 6}, {"\x1bOP", 3}, {"\x1bx", 2},
      {"\x1b[A\x1b[B", 3}, {"\x1b[", 0},     {"\x1b[12", 0},   {"\x1bO", 0},  {"\x1b[1\r", 3},
  };
  // The message leaves out the leading escape byte, so a failure does not send it to the terminal.
  for (const Case& c : cases) EXPECT_EQ(EscapeSequenceLength(c.bytes), c.length) << c.bytes.substr(1);
}

}  // namespace
}  // namespace platform
