// Runs a program in a pseudo-terminal (80 x 25 unless told) and renders what it writes
// in a real terminal emulator (libvterm), so a test can look at the screen an operator
// would see, on a dark or a light theme.
#pragma once

#include <termios.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The terminal window: its size and the theme of its default colours (light grey on
// black, or black on white).
struct Window {
  int columns = 80;
  int rows = 25;
  bool light = false;
};

// WCAG contrast ratio of two sRGB colours, 1 to 21.
double ContrastRatio(const std::array<int, 3>& a, const std::array<int, 3>& b);

class PtyTerminal {
 public:
  explicit PtyTerminal(Window window = {});
  ~PtyTerminal();  // kills a child still running
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // False when this build has no terminal emulator: screen queries then see blanks.
  static bool HasEmulator();

  // Starts `binary` with `args` and exactly `env` (plus PATH) on the pty as its
  // controlling terminal (standard input, output and error). False when it cannot.
  bool Start(const std::string& binary, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env);
  // Types bytes at the terminal's keyboard.
  void SendKeys(std::string_view bytes);
  // Writes bytes to the terminal as another program would (a shell's prompt after the
  // run) and takes them in.
  void WriteAsAnotherProgram(std::string_view bytes);
  // Sends a signal to the child.
  void Signal(int signal);
  // Sends a signal to the terminal's foreground process group, as a key of the terminal
  // would; false when there is none.
  bool SignalForeground(int signal);
  // Takes in output for `milliseconds`.
  void Pump(int milliseconds);
  // Takes in output until `utf8` shows anywhere on the screen; false at the time limit.
  bool WaitForText(std::string_view utf8, int timeoutMs = 5000);
  // Waits for the child to end and takes in all it wrote: its exit code, 128 + the
  // signal that killed it, or -1 when it is still running at the time limit.
  int WaitForExit(int timeoutMs = 10000);

  // The screen, columns and rows counted from 1.
  std::string RowText(int row) const;          // UTF-8, trailing blanks cut
  char32_t CharAt(int column, int row) const;  // ' ' for an empty cell
  int Foreground(int column, int row) const;   // palette index 0..255, -1 for the default
  int Background(int column, int row) const;   // palette index 0..255, -1 for the default
  // The cell's foreground and background as the window shows them (reverse applied).
  std::array<int, 3> ForegroundRgb(int column, int row) const;
  std::array<int, 3> BackgroundRgb(int column, int row) const;
  bool Bold(int column, int row) const;
  bool Blink(int column, int row) const;
  int Columns() const { return window_.columns; }
  int Rows() const { return window_.rows; }
  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const;

  // Every byte the program wrote to the terminal.
  const std::string& Raw() const { return raw_; }
  std::size_t BytesReceived() const { return raw_.size(); }
  // The pty's modes now (also after the child ended), and as they were at the start.
  termios Modes() const;
  const termios& InitialModes() const { return initialModes_; }

 private:
  struct Emulator;
  void Feed(const char* bytes, std::size_t size);
  bool ReadAvailable(int waitMs);

  Window window_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the modes outlive the child
  pid_t child_ = -1;
  int exitStatus_ = -1;
  termios initialModes_{};
  std::string raw_;
  std::unique_ptr<Emulator> emulator_;
};

}  // namespace testing_support
