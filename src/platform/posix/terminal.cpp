#include "platform/posix/terminal.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform {
namespace {

// What the signal handlers need, prepared beforehand: they may only make plain calls.
char gRestoreBytes[256];
std::size_t gRestoreLength = 0;
termios gSavedModes{};
volatile sig_atomic_t gHaveSavedModes = 0;

void RestoreNow() {
  WriteAll(1, std::string_view(gRestoreBytes, gRestoreLength));
  if (gHaveSavedModes) ::tcsetattr(0, TCSANOW, &gSavedModes);
}

extern "C" void OnInterrupt(int) {
  RestoreNow();
  ::_exit(255);
}

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigfillset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(s, &action, nullptr);
  // A reader that went away is a failed console write, reported with its error number,
  // not a death by signal that would leave the keyboard's modes behind.
  ::signal(SIGPIPE, SIG_IGN);
}

void SleepMs(long ms) {
  timespec left{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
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

PosixTerminal::PosixTerminal(const TermCaps* caps) : caps_(caps) {
  if (caps_) {
    std::string restore = caps_->sgr0 + caps_->cnorm;
    if (restore.size() <= sizeof gRestoreBytes) {
      restore.copy(gRestoreBytes, restore.size());
      gRestoreLength = restore.size();
    }
  }
  // Before the modes change, so that no signal can leave them changed.
  InstallInterruptHandlers();
  // A job in the background would be stopped for touching the terminal's modes.
  if (::isatty(0) && ::tcgetpgrp(0) == ::getpgrp() && ::tcgetattr(0, &gSavedModes) == 0) {
    gHaveSavedModes = 1;
    termios modes = gSavedModes;
    // Keys one by one, unechoed, and Ctrl-C as a key rather than a signal.
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    if (::tcsetattr(0, TCSANOW, &modes) == 0) keyboard_ = 0;
  }
}

PosixTerminal::~PosixTerminal() { Restore(); }

void PosixTerminal::Restore() {
  if (restored_) return;
  restored_ = true;
  RestoreNow();
  gHaveSavedModes = 0;
  gRestoreLength = 0;
  keyboard_ = -1;
}

bool PosixTerminal::Fill(int waitMs) {
  pollfd fd{keyboard_, POLLIN, 0};
  int ready = ::poll(&fd, 1, waitMs);
  if (ready <= 0 || !(fd.revents & POLLIN)) return false;
  char buffer[256];
  ssize_t n = ::read(keyboard_, buffer, sizeof buffer);
  if (n <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

int PosixTerminal::PollKey() {
  if (keyboard_ < 0) return -1;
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
  SleepMs(total);
}

}  // namespace platform
