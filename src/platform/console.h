// The console: the screen model plus the way it reaches the operator. On a terminal,
// output through the video service is sent at once and direct-video output is
// coalesced; without a terminal, text goes out as plain lines and a full-screen display
// is written once, as plain rows, when the run ends.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/render.h"
#include "platform/screen.h"

namespace platform {

// The PC cursor shape: start and end scan line in the cell; start line 32 hides it.
struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  bool operator==(const CursorShape&) const = default;
};
inline constexpr std::uint8_t kCursorHiddenStart = 32;

class Console {
 public:
  // Sends bytes to the operator; false when the write failed (errno then says why).
  using Sink = std::function<bool(std::string_view bytes)>;
  // A console drawn cell by cell (the Windows console): the full-screen display reaches
  // it as the model's cells, each in the attribute the style shows (`intensityOnly`: no
  // colour, 0x07 or 0x0F), and the cursor at the model's; false when the write failed,
  // errno saying why. Streamed text still goes through the sink.
  using CellDisplay = std::function<bool(const Screen& screen, bool intensityOnly)>;

  // With caps null there is no terminal: plain text, never a control sequence.
  Console(Sink sink, const TermCaps* caps, std::uint8_t normalAttribute = 0x07);

  // Every operation that can send returns false once a write to the operator has failed;
  // from then on nothing more is sent, and Failure() holds the errno.
  // Writes code page 437 bytes at the cursor; every byte is a character, none a control.
  bool Write(std::string_view cp437);
  bool LineEnd();
  bool MoveTo(int column, int row);
  bool Clear();
  bool SetColour(int number);
  bool HighIntensity();
  bool LowIntensity();
  bool NormalIntensity();
  // Direct video on: writes go into the model and are sent coalesced. Off: at once.
  bool SetDirectVideo(bool on);
  // Monochrome: no colour is sent at all; the normal attribute is the terminal's default
  // rendition and high intensity is bold (the night's /N). A terminal whose operator
  // asked for no colour (TermCaps::noColour) is shown so whatever this says.
  void SetMonochrome(bool on);
  bool Monochrome() const { return monochrome_; }
  CursorShape GetCursorShape() const { return cursor_; }
  bool SetCursorShape(CursorShape shape);
  // Writes cells with their own attributes at the cursor, cut at the row's end, for a
  // full-screen display, and moves the cursor `advance` cells on, as writing that many
  // characters would; the current attribute stays as it is.
  bool PutCells(std::span<const Cell> cells, std::size_t advance);
  // Sends whatever direct video has changed and not yet shown.
  bool Flush();
  // The terminal no longer shows what it was sent (the process was stopped and
  // continued): draws the display again whole, with the cursor hidden again if it was.
  void Redraw();
  // The end of the run: flushes; without a terminal, writes the full-screen display's
  // non-blank rows once as plain text. Idempotent.
  bool Finish();
  // Without a terminal: one line of UTF-8 text as it stands, after all the console has
  // sent (below the final rows once finished). On a terminal nothing is sent.
  bool WritePlainLine(std::string_view utf8);

  // Whether a change written now would reach the operator before the next forced update
  // anyway: with /B on a terminal every change goes out at once; under direct video only
  // once the refresh period has passed; without a terminal a display is shown at the end.
  bool UpdateDue() const;
  // The errno of the first failed write to the operator, 0 while none has failed.
  int Failure() const { return failure_; }
  // The model as written so far.
  const Screen& TheScreen() const { return screen_; }
  std::uint8_t Attribute() const { return screen_.attribute; }
  std::uint8_t NormalAttribute() const { return normal_; }
  bool OnTerminal() const { return caps_ != nullptr; }
  bool DirectVideo() const { return direct_; }
  std::uint64_t BytesSent() const { return bytesSent_; }

 private:
  void Send(std::string_view bytes);
  void SendPlainText(std::string_view cp437);
  bool Good() const { return failure_ == 0; }

  Sink sink_;
  const TermCaps* caps_;
  std::uint8_t normal_;
  Screen screen_;
  CursorShape cursor_{};
  bool direct_ = false;
  bool fullScreen_ = false;  // set by Clear(): the model now holds a whole display
  bool finished_ = false;
  bool plainLineOpen_ = false;
  bool monochrome_ = false;
  std::uint64_t bytesSent_ = 0;
  int failure_ = 0;

  // Terminal state, owned by the terminal rendering code (console_terminal.cpp).
  Screen shown_{};            // what the terminal shows once the full screen is drawn
  TermState term_{};          // the cursor and rendition the terminal is believed to have
  std::int64_t lastFlushMs_ = 0;
  bool dirty_ = false;        // the model holds changes the terminal has not seen
  bool shownValid_ = false;   // false: the terminal must be cleared before drawing
  std::function<std::int64_t()> clock_;
  CellDisplay cellDisplay_;
  void TerminalWrite(std::string_view cp437);
  void TerminalLineEnd();
  void TerminalMoveTo();
  void TerminalAttribute();
  void TerminalClear();
  void TerminalFlush(bool force);
  void TerminalCursor();
  void TerminalFinish();
  Style TerminalStyle() const;
  std::int64_t NowMs() const { return clock_ ? clock_() : 0; }
  bool RefreshDue(std::int64_t now) const { return !clock_ || now - lastFlushMs_ >= kRefreshMs; }

 public:
  // The steady millisecond clock that paces direct-video updates: the platform's, or a
  // test's. Without one every update is due at once.
  void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
  // Sets the console drawn cell by cell (CellDisplay above).
  void SetCellDisplay(CellDisplay display) { cellDisplay_ = std::move(display); }
  // How often direct-video changes reach the terminal at most.
  static constexpr std::int64_t kRefreshMs = 40;
};

// Code page 437 byte to UTF-8: every byte has a glyph (1 is U+263A, 254 is U+25A0, ...).
std::string_view Cp437ToUtf8(std::uint8_t ch);

}  // namespace platform
