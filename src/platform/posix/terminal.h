// The terminal side of the POSIX platform: capabilities from terminfo, the keyboard in
// non-canonical mode with the signal keys off, the bell, and the restoring of the
// terminal on every way out, signals included.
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
// cursor; nullptr otherwise (a pipe, a file, TERM unset, unknown or "dumb").
std::unique_ptr<TermCaps> LoadTerminalCaps();

class PosixTerminal {
 public:
  // Takes the keyboard when standard input is a terminal and installs the handlers that
  // restore the terminal and end the process with 255 on SIGINT, SIGTERM, SIGHUP, SIGQUIT;
  // SIGPIPE is ignored, so a closed output pipe is a failed write.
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

  // How long the rest of an escape sequence may take to arrive after its Esc.
  static constexpr int kEscapeWaitMs = 30;

 private:
  bool Fill(int waitMs);

  const TermCaps* caps_;
  int keyboard_ = -1;  // standard input when it is a terminal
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
