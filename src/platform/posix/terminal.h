// The terminal side of the POSIX platform: capabilities from terminfo, the keyboard in
// non-canonical mode with the signal keys off, the bell, the restoring of the terminal
// on every way out, signals included, and job control (stopped and continued).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <termios.h>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/render.h"

namespace platform {

// The capabilities of TERM when standard output is a terminal that can address the
// cursor, with its size and NO_COLOR; nullptr otherwise (a pipe, a file, TERM unset,
// unknown or "dumb").
std::unique_ptr<TermCaps> LoadTerminalCaps();

// The smallest terminal that holds the status display.
inline constexpr int kDisplayColumns = 80;
inline constexpr int kDisplayRows = 19;

// Why a terminal of this size cannot show the display, as a line for standard error;
// empty when it can or when its size is not known (0).
std::string TooSmallForDisplay(int columns, int rows);

class PosixTerminal {
 public:
  // Takes the keyboard when standard input is a terminal in the foreground and installs
  // the handlers: SIGINT, SIGTERM, SIGHUP, SIGQUIT restore the terminal and end the
  // process with 255; SIGTSTP restores it and stops; SIGCONT in the foreground takes the
  // keyboard again and asks for a redraw (TakeResumed). SIGPIPE is ignored, so a closed
  // output pipe is a failed write.
  explicit PosixTerminal(const TermCaps* caps);
  ~PosixTerminal();  // Restore()
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Gives back the keyboard modes, the normal cursor and the default rendition. Idempotent.
  void Restore();
  // A waiting key, -1 when none; an escape sequence is one key (0), a lone Esc is 27.
  int PollKey();
  // On a terminal: shows what is drawn, rings the bell once and keeps the tones' time.
  void Sound(std::span<const Tone> tones, Console& console);
  // True once after the process was continued in the foreground: the screen is to be
  // drawn again.
  bool TakeResumed();

  // Holds the interrupt and stop signals off until the matching Release (they nest);
  // the outermost Release acts on one that came meanwhile. No system call: cheap enough
  // around every console write, so that no signal's bytes land inside a sequence.
  static void Hold();
  static void Release();
  // The host path an interrupt deletes before the process ends; "" for none (a path too
  // long for the handler's room is none).
  static void DeleteOnInterrupt(const std::string& hostPath);

  // How long the rest of an escape sequence may take to arrive after its Esc.
  static constexpr int kEscapeWaitMs = 30;

 private:
  bool Fill(int waitMs);

  const TermCaps* caps_;
  std::string pending_;
  bool restored_ = false;
};

// Writes all the bytes to fd, again after a signal or a short write; false on failure
// (errno says why). Safe in a signal handler.
bool WriteAll(int fd, std::string_view bytes);

// The length of the key at the start of `bytes` that begins with Esc and something
// else: an escape sequence or an Alt key; 0 when more bytes are needed to tell.
std::size_t EscapeSequenceLength(std::string_view bytes);

}  // namespace platform
