// The Windows console side of the host: the console's own cells for the full-screen
// display (WriteConsoleOutputW, whose attribute bits are the PC's), streamed text
// through the console's virtual-terminal processing, the keyboard read without waiting
// with processed input off (Ctrl-C and Ctrl-Break are the key 3), the speaker through
// Beep, and closing the window, logging off and shutting down as the interrupt (255).
#pragma once

#include <memory>
#include <string>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/render.h"

namespace platform {

// The smallest console window that holds the status display.
inline constexpr int kConsoleColumns = 80;
inline constexpr int kConsoleRows = 19;

class WindowsConsole {
 public:
  // Looks at standard output and input: a console that can show the display gets its
  // capabilities (Caps()), a smaller one a line for standard error (TooSmall()); the
  // keyboard is taken when standard input is a console. Installs the control handler.
  WindowsConsole();
  ~WindowsConsole();  // Restore()
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  // Null when output is not to be drawn (a pipe, a file, the Task Scheduler, too small).
  const TermCaps* Caps() const { return display_ ? caps_.get() : nullptr; }
  const std::string& TooSmall() const { return tooSmall_; }
  // Writes bytes (UTF-8 text and the console's control sequences) to standard output;
  // false with errno set when the write failed.
  bool WriteOut(std::string_view bytes);
  // Draws the model into the console window's cells (Console::CellDisplay).
  bool DrawCells(const Screen& screen, bool intensityOnly);
  // Gives back the console's modes, cursor and colours. Idempotent.
  void Restore();
  // A waiting key, -1 when none; a key without a character (a cursor key) is 0.
  int PollKey();
  // Sounds the tones on a console; nothing and no wait without one.
  void Sound(std::span<const Tone> tones, Console& console);

  // The interrupt held off over a section that must not be torn (they nest).
  static void Hold();
  static void Release();
  // The file the interrupt deletes before the process ends; empty for none.
  static void DeleteOnInterrupt(std::wstring hostPath);

 private:
  void* out_;
  void* in_;
  unsigned long outMode_ = 0;
  unsigned long inMode_ = 0;
  bool outConsole_ = false;
  bool inConsole_ = false;
  bool display_ = false;
  bool restored_ = false;
  std::unique_ptr<TermCaps> caps_;
  std::string tooSmall_;
  unsigned short attributes_ = 0x07;
  int cursorSize_ = 25;
  bool cursorVisible_ = true;
};

// The console's capabilities as control sequences, for a window of the size.
std::unique_ptr<TermCaps> ConsoleSequences(int columns, int rows, bool noColour);

// UTF-16 of a code page 437 byte (1 is U+263A, 254 is U+25A0).
wchar_t Cp437ToUtf16(unsigned char ch);

}  // namespace platform
