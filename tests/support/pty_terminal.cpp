/*
 * Runs a program on the slave side of a pseudo-terminal and plays the terminal on the master side.
 * Start opens the pair and forks; ReadAvailable then takes the output and Feed keeps it raw and
 * passes it to libvterm, whose screen the text, colour and cursor queries read. Nothing reads in
 * the background, so the screen is only as new as the last call that pumped or waited. Without
 * libvterm the queries give fixed fallbacks, which HasEmulator tells a test beforehand.
 */
#include "support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#ifdef TOLVANE_HAVE_VTERM
#include <vterm.h>
#endif

#include "support/run_binary.h"

namespace testing_support {

namespace {

// A steady clock, so a change of the system time cannot stretch or cut a timeout.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// U+2588 takes the three-byte branch: E2, 96, 88.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

#ifdef TOLVANE_HAVE_VTERM
struct PtyTerminal::Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks{};
  bool cursorVisible = true;
  // Stays -1 until Start has a pty; replies made before that are dropped.
  int master = -1;

  int columns, rows;

  explicit Emulator(const Window& window) : columns(window.columns), rows(window.rows) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    VTermColor fg, bg;
    if (window.light) {
      vterm_color_rgb(&fg, 0, 0, 0);
      vterm_color_rgb(&bg, 255, 255, 255);
    } else {
      vterm_color_rgb(&fg, 229, 229, 229);
      vterm_color_rgb(&bg, 0, 0, 0);
    }
    vterm_state_set_default_colors(vterm_obtain_state(vt), &fg, &bg);
    callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursorVisible = val->boolean;
      return 1;
    };
    // libvterm keeps both pointers, so callbacks must live as long as the screen and the Emulator
    // must not move.
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
    // Answers to the program's queries go back to it, as from a real terminal.
    vterm_output_set_callback(
        vt,
        [](const char* s, size_t len, void* user) {
          int fd = static_cast<Emulator*>(user)->master;
          if (fd >= 0 && ::write(fd, s, len) < 0) {
          }
        },
        this);
  }
  ~Emulator() { vterm_free(vt); }

  // Columns and rows count from 1 here and from 0 in libvterm. Outside the screen it returns
  // false, and the queries then give their fallback.
  bool Cell(int column, int row, VTermScreenCell& cell) const {
    if (column < 1 || column > columns || row < 1 || row > rows) return false;
    VTermPos pos{row - 1, column - 1};
    return vterm_screen_get_cell(screen, pos, &cell) != 0;
  }
};
#else
struct PtyTerminal::Emulator {
  explicit Emulator(const Window&) {}
  int master = -1;
};
#endif

// The WCAG contrast ratio, from 1 for equal colours to 21 for black and white: (1 + 0.05) / (0 +
// 0.05). The order of the arguments does not matter.
double ContrastRatio(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  auto luminance = [](const std::array<int, 3>& c) {
    double sum = 0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
      double v = c[static_cast<std::size_t>(i)] / 255.0;
      // Undoes the sRGB curve, since the weights apply to linear light.
      v = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      sum += weight[i] * v;
    }
    return sum;
  };
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

PtyTerminal::PtyTerminal(Window window) : window_(window), emulator_(std::make_unique<Emulator>(window)) {}

PtyTerminal::~PtyTerminal() {
  // A negative exitStatus_ means the child has not been reaped. Once it has, its pid may belong to
  // another process and must not be signalled.
  if (child_ > 0 && exitStatus_ < 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

bool PtyTerminal::HasEmulator() {
#ifdef TOLVANE_HAVE_VTERM
  return true;
#else
  return false;
#endif
}

// True means only that the fork worked. A program that cannot be executed shows up later as exit
// status 127, and a failed terminal setup as 126.
bool PtyTerminal::Start(const std::string& binary, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(window_.rows);
  size.ws_col = static_cast<unsigned short>(window_.columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return false;
  ::tcgetattr(slave_, &initialModes_);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  emulator_->master = master_;

  // Built before the fork, so the child has no vectors left to allocate before execve.
  ExecVectors exec = MakeExecVectors(binary, args, env);

  child_ = ::fork();
  if (child_ < 0) return false;
  if (child_ == 0) {
    int slave = ::dup(slave_);
    // Starts a new session with the slave as controlling terminal and as standard input, output
    // and error. SignalForeground relies on this.
    if (slave < 0 || ::login_tty(slave) != 0) ::_exit(126);
    ::close(slave_);
    // The signal mask and ignored signals survive execve, so both are reset; otherwise the program
    // would inherit the test runner's.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(s, SIG_DFL);
    ::execve(binary.c_str(), exec.argv.data(), exec.envp.data());
    ::_exit(127);
  }
  // The parent keeps slave_ open: Modes and WriteAsAnotherProgram use it, and output can still be
  // read from the master after the child ends.
  return true;
}

void PtyTerminal::Feed(const char* bytes, std::size_t size) {
  raw_.append(bytes, size);
#ifdef TOLVANE_HAVE_VTERM
  vterm_input_write(emulator_->vt, bytes, size);
  vterm_screen_flush_damage(emulator_->screen);
#endif
}

// Waits up to waitMs for the first bytes, then drains what is there. The master is non-blocking,
// so the loop ends when nothing is left instead of hanging.
bool PtyTerminal::ReadAvailable(int waitMs) {
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, waitMs) <= 0 || !(fd.revents & POLLIN)) return false;
  char buffer[65536];
  bool any = false;
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    Feed(buffer, static_cast<std::size_t>(n));
    any = true;
  }
  return any;
}

// Retries while the terminal's input queue is full, so it returns once all bytes are taken or
// another error occurs.
void PtyTerminal::SendKeys(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtyTerminal::Signal(int signal) {
  if (child_ > 0 && exitStatus_ < 0) ::kill(child_, signal);
}

void PtyTerminal::WriteAsAnotherProgram(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(slave_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Reads on until 20 ms pass without output, so the screen shows the bytes on return.
  while (ReadAvailable(20)) {
  }
}

bool PtyTerminal::SignalForeground(int signal) {
  pid_t group = ::tcgetpgrp(master_);
  // killpg with group 0 would signal the test's own process group, hence the check.
  return group > 0 && ::killpg(group, signal) == 0;
}

void PtyTerminal::Pump(int milliseconds) {
  std::int64_t end = NowMs() + milliseconds;
  // ReadAvailable returns after each burst, so the loop goes on until the full time is used.
  for (std::int64_t now = NowMs(); now < end; now = NowMs()) ReadAvailable(static_cast<int>(end - now));
}

// Looks at the screen before the clock, so a timeout of 0 still checks once. The text must lie
// within one row, and RowText cuts trailing blanks.
bool PtyTerminal::WaitForText(std::string_view utf8, int timeoutMs) {
  std::int64_t end = NowMs() + timeoutMs;
  for (;;) {
    for (int row = 1; row <= window_.rows; ++row) {
      if (RowText(row).find(utf8) != std::string::npos) return true;
    }
    std::int64_t now = NowMs();
    if (now >= end) return false;
    ReadAvailable(static_cast<int>(std::min<std::int64_t>(end - now, 20)));
  }
}

// Returns -1 when no child was started or time ran out. A status once obtained is kept, so later
// calls return it again.
int PtyTerminal::WaitForExit(int timeoutMs) {
  if (child_ <= 0) return -1;
  std::int64_t end = NowMs() + timeoutMs;
  while (exitStatus_ < 0) {
    int status = 0;
    pid_t done = ::waitpid(child_, &status, WNOHANG);
    if (done == child_) {
      // Death by a signal is reported as in a shell: SIGTERM, 15, gives 143.
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (NowMs() >= end) return -1;
    // Output is read while waiting, because a child blocked on a full pty could not exit.
    ReadAvailable(10);
  }
  // What the child wrote last may still sit in the pty.
  while (ReadAvailable(20)) {
  }
  return exitStatus_;
}

std::string PtyTerminal::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= window_.columns; ++column) AppendUtf8(text, CharAt(column, row));
  // For a blank row the search gives npos, and npos + 1 is 0, so the whole string goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

char32_t PtyTerminal::CharAt(int column, int row) const {
#ifdef TOLVANE_HAVE_VTERM
  VTermScreenCell cell{};
  // A cell never written holds 0 and counts as a space. Of a cell with combining marks only the
  // base character is returned.
  if (!emulator_->Cell(column, row, cell) || cell.chars[0] == 0) return U' ';
  return static_cast<char32_t>(cell.chars[0]);
#else
  (void)column;
  (void)row;
  return U' ';
#endif
}

// Gives the palette index, or -1 for the default colour and for a cell outside the screen. Reverse
// video is not applied here, as it is in ForegroundRgb.
int PtyTerminal::Foreground(int column, int row) const {
#ifdef TOLVANE_HAVE_VTERM
  VTermScreenCell cell{};
  if (!emulator_->Cell(column, row, cell) || VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg)) return cell.fg.indexed.idx;
  return -2;  // a direct RGB colour: not one of the terminal's palette
#else
  (void)column;
  (void)row;
  return -1;
#endif
}

int PtyTerminal::Background(int column, int row) const {
#ifdef TOLVANE_HAVE_VTERM
  VTermScreenCell cell{};
  if (!emulator_->Cell(column, row, cell) || VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg)) return cell.bg.indexed.idx;
  return -2;
#else
  (void)column;
  (void)row;
  return -1;
#endif
}

#ifdef TOLVANE_HAVE_VTERM
namespace {
// The conversion writes into its argument, so the colour is taken by value and the cell stays as
// it was.
std::array<int, 3> RgbOf(VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}
}  // namespace
#endif

std::array<int, 3> PtyTerminal::ForegroundRgb(int column, int row) const {
#ifdef TOLVANE_HAVE_VTERM
  VTermScreenCell cell{};
  if (!emulator_->Cell(column, row, cell)) return {0, 0, 0};
  // Reverse video swaps the two colours, so this is the colour the text is seen in.
  return RgbOf(emulator_->screen, cell.attrs.reverse ? cell.bg : cell.fg);
#else
  (void)column;
  (void)row;
  return {0, 0, 0};
#endif
}

std::array<int, 3> PtyTerminal::BackgroundRgb(int column, int row) const {
#ifdef TOLVANE_HAVE_VTERM
  VTermScreenCell cell{};
  if (!emulator_->Cell(column, row, cell)) return {0, 0, 0};
  return RgbOf(emulator_->screen, cell.attrs.reverse ? cell.fg : cell.bg);
#else
  (void)column;
  (void)row;
  return {0, 0, 0};
#endif
}

bool PtyTerminal::Bold(int column, int row) const {
#ifdef TOLVANE_HAVE_VTERM
  VTermScreenCell cell{};
  return emulator_->Cell(column, row, cell) && cell.attrs.bold;
#else
  (void)column;
  (void)row;
  return false;
#endif
}

bool PtyTerminal::Blink(int column, int row) const {
#ifdef TOLVANE_HAVE_VTERM
  VTermScreenCell cell{};
  return emulator_->Cell(column, row, cell) && cell.attrs.blink;
#else
  (void)column;
  (void)row;
  return false;
#endif
}

// Counts from 1, so the 0 given without an emulator cannot be a real column.
int PtyTerminal::CursorColumn() const {
#ifdef TOLVANE_HAVE_VTERM
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(emulator_->vt), &pos);
  return pos.col + 1;
#else
  return 0;
#endif
}

int PtyTerminal::CursorRow() const {
#ifdef TOLVANE_HAVE_VTERM
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(emulator_->vt), &pos);
  return pos.row + 1;
#else
  return 0;
#endif
}

bool PtyTerminal::CursorVisible() const {
#ifdef TOLVANE_HAVE_VTERM
  return emulator_->cursorVisible;
#else
  return true;
#endif
}

// Reads the modes the program has set at this moment; all zero before Start has opened the slave.
termios PtyTerminal::Modes() const {
  termios modes{};
  if (slave_ >= 0) ::tcgetattr(slave_, &modes);
  return modes;
}

}  // namespace testing_support
