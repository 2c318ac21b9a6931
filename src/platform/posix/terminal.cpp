#include "platform/posix/terminal.h"

#include "platform/posix/clock.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace platform {
namespace {

// What the signal handlers need, prepared beforehand: they may only make plain calls.
char gRestoreBytes[256];
std::size_t gRestoreLength = 0;
termios gSavedModes{};
volatile sig_atomic_t gHaveSavedModes = 0;
// The keyboard is in the run's modes: set in the foreground, given back on a stop.
volatile sig_atomic_t gKeyboardTaken = 0;
volatile sig_atomic_t gResumed = 0;
// Hold depth, and what came while held: an interrupt's number, a stop.
volatile sig_atomic_t gHolds = 0;
volatile sig_atomic_t gHeldInterrupt = 0;
volatile sig_atomic_t gHeldStop = 0;
// The file an interrupt deletes (a state file this night made), NUL-terminated; "" none.
char gDeleteOnInterrupt[4096];

void RestoreNow() {
  WriteAll(1, std::string_view(gRestoreBytes, gRestoreLength));
  if (gKeyboardTaken) ::tcsetattr(0, TCSANOW, &gSavedModes);
  gKeyboardTaken = 0;
}

bool InForeground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

// Keys one by one, unechoed, and Ctrl-C as a key rather than a signal.
termios RunModesOf(const termios& modes) {
  termios run = modes;
  run.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  run.c_cc[VMIN] = 1;
  run.c_cc[VTIME] = 0;
  return run;
}

// The line a batch job's mail shows for the ending, written with plain calls.
void SayStopped(int signal) {
  const char* line = "Tolvane: stopped by a signal\n";
  switch (signal) {
    case SIGINT: line = "Tolvane: stopped by SIGINT\n"; break;
    case SIGTERM: line = "Tolvane: stopped by SIGTERM\n"; break;
    case SIGHUP: line = "Tolvane: stopped by SIGHUP\n"; break;
    case SIGQUIT: line = "Tolvane: stopped by SIGQUIT\n"; break;
    default: break;
  }
  std::size_t length = 0;
  while (line[length] != '\0') ++length;
  WriteAll(2, std::string_view(line, length));
}

[[noreturn]] void InterruptNow(int signal) {
  RestoreNow();
  if (gDeleteOnInterrupt[0] != '\0') ::unlink(gDeleteOnInterrupt);
  SayStopped(signal);
  ::_exit(255);
}

extern "C" void OnStop(int);

// In the foreground again: the keyboard in the run's modes, taken afresh as the shell
// may have changed them meanwhile. True when it was taken now.
bool TakeKeyboardBack() {
  if (!gHaveSavedModes || gKeyboardTaken || !InForeground(0) || ::tcgetattr(0, &gSavedModes) != 0) return false;
  termios run = RunModesOf(gSavedModes);
  // Noted before the change, so a signal that lands in between still gives the modes back.
  gKeyboardTaken = 1;
  if (::tcsetattr(0, TCSANOW, &run) != 0) {
    gKeyboardTaken = 0;
    return false;
  }
  return true;
}

// Continued: in the foreground the keyboard is taken back and the display is to be drawn
// again; in the background the terminal is the shell's and is left alone.
void TakeTerminalBack() {
  TakeKeyboardBack();
  if (InForeground(1)) gResumed = 1;
}

void InstallStopHandler() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &action, nullptr);
}

// Gives the terminal back, stops as the default action would, and carries on when
// continued; the SIGCONT handler sets the terminal up again.
void StopNow() {
  int saved = errno;
  RestoreNow();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, &before);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  InstallStopHandler();
  // Also where no stop took place (a process group without a shell to continue it).
  TakeTerminalBack();
  errno = saved;
}

extern "C" void OnInterrupt(int signal) {
  if (gHolds > 0) {
    gHeldInterrupt = signal;
    return;
  }
  InterruptNow(signal);
}

extern "C" void OnStop(int) {
  if (gHolds > 0) {
    gHeldStop = 1;
    return;
  }
  StopNow();
}

extern "C" void OnContinue(int) {
  int saved = errno;
  TakeTerminalBack();
  errno = saved;
}

void InstallHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigfillset(&action.sa_mask);
  // A held signal returns from its handler: slow calls under way carry on.
  action.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(s, &action, nullptr);
  InstallStopHandler();
  action.sa_handler = OnContinue;
  ::sigaction(SIGCONT, &action, nullptr);
  // A reader that went away is a failed console write, reported with its error number,
  // not a death by signal that would leave the keyboard's modes behind.
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::size_t EscapeSequenceLength(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  if (bytes[1] == '[') {
    // Parameters and intermediates, then one final byte.
    for (std::size_t i = 2; i < bytes.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c >= 0x40 && c <= 0x7E) return i + 1;
      if (c < 0x20 || c > 0x7E) return i;  // broken off: what came so far is the key
    }
    return 0;
  }
  if (bytes[1] == 'O') return bytes.size() >= 3 ? 3 : 0;
  return 2;  // Esc and a character: an Alt key
}

std::string TooSmallForDisplay(int columns, int rows) {
  if (columns <= 0 || rows <= 0 || (columns >= kDisplayColumns && rows >= kDisplayRows)) return {};
  return "Tolvane: the terminal has " + std::to_string(columns) + " columns and " + std::to_string(rows) +
         " rows, the status display needs " + std::to_string(kDisplayColumns) + " and " +
         std::to_string(kDisplayRows) + ": writing plain text\n";
}

PosixTerminal::PosixTerminal(const TermCaps* caps) : caps_(caps) {
  if (caps_) {
    std::string restore = caps_->sgr0 + caps_->cnorm;
    if (restore.size() <= sizeof gRestoreBytes) {
      restore.copy(gRestoreBytes, restore.size());
      gRestoreLength = restore.size();
    }
  }
  // Before the modes change, so that no signal can leave them changed.
  InstallHandlers();
  // A job in the background would be stopped for touching the terminal's modes.
  if (::isatty(0) && InForeground(0) && ::tcgetattr(0, &gSavedModes) == 0) {
    termios modes = RunModesOf(gSavedModes);
    gHaveSavedModes = 1;
    Hold();
    if (::tcsetattr(0, TCSANOW, &modes) == 0) gKeyboardTaken = 1;
    Release();
  }
}

PosixTerminal::~PosixTerminal() { Restore(); }

void PosixTerminal::Restore() {
  if (restored_) return;
  restored_ = true;
  Hold();
  RestoreNow();
  gHaveSavedModes = 0;
  gRestoreLength = 0;
  Release();
}

void PosixTerminal::Hold() { gHolds = gHolds + 1; }

void PosixTerminal::DeleteOnInterrupt(const std::string& hostPath) {
  // Held, so that no handler reads the path half written.
  Hold();
  gDeleteOnInterrupt[0] = '\0';
  if (hostPath.size() < sizeof gDeleteOnInterrupt && hostPath.find('\0') == std::string::npos) {
    hostPath.copy(gDeleteOnInterrupt, hostPath.size());
    gDeleteOnInterrupt[hostPath.size()] = '\0';
  }
  Release();
}

void PosixTerminal::Release() {
  if (gHolds <= 0) return;
  gHolds = gHolds - 1;
  if (gHolds > 0) return;
  // A signal from here on acts in its handler; one that came before is acted on here.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (gHeldInterrupt) InterruptNow(gHeldInterrupt);
  if (gHeldStop) {
    gHeldStop = 0;
    StopNow();
  }
}

bool PosixTerminal::TakeResumed() {
  if (!gResumed) return false;
  gResumed = 0;
  return true;
}

bool PosixTerminal::Fill(int waitMs) {
  pollfd fd{0, POLLIN, 0};
  // An interrupted wait is waited again, or an escape sequence split by a signal would
  // read as a lone Esc.
  int ready;
  do {
    ready = ::poll(&fd, 1, waitMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0 || !(fd.revents & POLLIN)) return false;
  char buffer[256];
  ssize_t n;
  do {
    n = ::read(0, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

int PosixTerminal::PollKey() {
  // Stopped and continued in the background, the keys are the shell's until a shell's
  // fg, which continues no running job, gives the terminal back.
  if (!gKeyboardTaken && TakeKeyboardBack()) gResumed = 1;
  if (!gKeyboardTaken) return -1;
  if (pending_.empty()) Fill(0);
  if (pending_.empty()) return -1;
  auto first = static_cast<unsigned char>(pending_[0]);
  if (first != 27) {
    pending_.erase(0, 1);
    return first;
  }
  if (pending_.size() < 2) Fill(kEscapeWaitMs);
  if (pending_.size() < 2 || pending_[1] == 27) {
    pending_.erase(0, 1);
    return 27;
  }
  std::size_t length = EscapeSequenceLength(pending_);
  while (length == 0 && Fill(kEscapeWaitMs)) length = EscapeSequenceLength(pending_);
  // A sequence cut short still is not a lone Esc.
  pending_.erase(0, length == 0 ? pending_.size() : length);
  return 0;
}

void PosixTerminal::Sound(std::span<const Tone> tones, Console& console) {
  if (!caps_) return;
  console.Flush();
  WriteAll(1, caps_->bel);
  long total = 0;
  for (const Tone& tone : tones) total += tone.milliseconds > 0 ? tone.milliseconds : 0;
  SleepMilliseconds(static_cast<int>(total));
}

}  // namespace platform
