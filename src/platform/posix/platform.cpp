// The POSIX platform: the file services, the clock and environment, and the console.
#include "platform/posix/platform.h"

#include <time.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/dos_path.h"
#include "platform/host.h"
#include "platform/posix/clock.h"
#include "platform/posix/files.h"
#include "platform/posix/terminal.h"

namespace platform {
namespace {

// No signal's own bytes can land inside a sequence being written.
bool WriteAllToStdout(std::string_view bytes) {
  PosixTerminal::Hold();
  bool ok = WriteAll(1, bytes);
  // Release can make calls that change errno, so the value left by WriteAll is kept across it for
  // whoever explains a failed write.
  int error = errno;
  PosixTerminal::Release();
  errno = error;
  return ok;
}

// Joins the file services, the terminal and the console into one Platform. File calls go straight
// to files_, while the calls that use the screen, keyboard or sound first let Resume repair the
// display after a stop.
class PosixPlatform : public Platform {
 public:
  // Each initializer reads the members before it. Without capabilities, tooSmall_ stays empty and
  // display_ is null; with capabilities but too small a size, tooSmall_ holds the reason and
  // display_ is null although caps_ is set.
  PosixPlatform()
      : caps_(LoadTerminalCaps()),
        tooSmall_(caps_ ? TooSmallForDisplay(caps_->width, caps_->height) : std::string()),
        display_(tooSmall_.empty() ? caps_.get() : nullptr),
        terminal_(display_),
        console_(WriteAllToStdout, display_) {
    console_.SetClock([this] { return SteadyMilliseconds(); });
  }
  // Redraw and Finish come before Restore, so the console's last output is written before the
  // terminal is handed back.
  ~PosixPlatform() override {
    // Too late to report a failed write: the terminal is given back all the same.
    Resume();
    console_.Finish();
    terminal_.Restore();
  }

  File Open(std::string_view n) override { return files_.Open(n); }
  File OpenForReading(std::string_view n) override { return files_.OpenForReading(n); }
  File Create(std::string_view n) override { return files_.Create(n); }
  long Read(File f, std::span<std::uint8_t> b) override { return files_.Read(f, b); }
  long Write(File f, std::span<const std::uint8_t> b) override { return files_.Write(f, b); }
  std::int64_t Size(File f) override { return files_.Size(f); }
  bool Truncate(File f, std::int64_t s) override { return files_.Truncate(f, s); }
  bool Sync(File f) override { return files_.Sync(f); }
  void StartWriteback(File f) override { files_.StartWriteback(f); }
  bool Close(File f) override { return files_.Close(f); }
  bool Delete(std::string_view n) override { return files_.Delete(n); }
  bool SyncDirectoryOf(std::string_view n) override { return files_.SyncDirectoryOf(n); }
  bool SetHidden(std::string_view n) override { return files_.SetHidden(n); }
  std::optional<DateTime> ModificationTime(File f) override { return files_.ModificationTime(f); }
  std::int64_t FreeSpace(std::string_view d) override { return files_.FreeSpace(d); }
  // The reference is to the one error held in files_, so a later file call can change it; copy it
  // to keep it.
  const Error& LastError() const override { return files_.LastError(); }
  long ReadAt(File f, std::int64_t o, std::span<std::uint8_t> b) override { return files_.ReadAt(f, o, b); }
  long WriteAt(File f, std::int64_t o, std::span<const std::uint8_t> b) override { return files_.WriteAt(f, o, b); }
  File CreateExclusive(std::string_view n) override { return files_.CreateExclusive(n); }
  File OpenOrCreate(std::string_view n, bool& created) override { return files_.OpenOrCreate(n, created); }
  bool RenameReplacing(std::string_view a, std::string_view b) override { return files_.RenameReplacing(a, b); }
  // files_ has room for one prepared pair of names, so two renames cannot be kept prepared at
  // once.
  bool PrepareRenameReplacing(std::string_view a, std::string_view b) override {
    return files_.PrepareRenameReplacing(a, b);
  }
  File Reopen(std::string_view n) override { return files_.Reopen(n); }
  bool Reserve(File f, std::int64_t bytes) override { return files_.Reserve(f, bytes); }
  std::optional<DiskSpace> SpaceOf(File f) override { return files_.SpaceOf(f); }
  std::string MountPointOf(std::string_view d) override { return files_.MountPointOf(d); }
  bool Link(std::string_view a, std::string_view b) override { return files_.Link(a, b); }
  bool TryLock(File f, std::int64_t o, std::int64_t l) override { return files_.TryLock(f, o, l); }
  bool UnlockRange(File f, std::int64_t o, std::int64_t l) override { return files_.UnlockRange(f, o, l); }
  bool CopyOwnerAndMode(File from, File to) override { return files_.CopyOwnerAndMode(from, to); }
  bool TouchNow(File f) override { return files_.TouchNow(f); }
  std::optional<FileStamp> Stamp(File f) override { return files_.Stamp(f); }
  bool SetStamp(File f, FileStamp s) override { return files_.SetStamp(f, s); }
  bool StillNamed(File f, std::string_view n) override { return files_.StillNamed(f, n); }
  void DeleteOnInterrupt(std::string_view n) override {
    // The host path is worked out now, not when the signal comes. An empty name and a name with no
    // host path both arrive as an empty string.
    PosixTerminal::DeleteOnInterrupt(n.empty() ? std::string() : PosixFiles::HostPath(n).value_or(std::string()));
  }

  bool RunAsOwnerOf(std::string_view d) override { return files_.RunAsOwnerOf(d); }
  std::string RootOnlyProblem(std::span<const std::string> n) override { return files_.RootOnlyProblem(n); }
  std::string RunsAs() override { return files_.RunsAs(); }

  // Always gives text fit for a message: with drive D unmapped, D:\X becomes "D:\X
  // (TOLVANE_DRIVE_D is not set)". That fallback is not a path to open.
  std::string HostPath(std::string_view n) override {
    if (std::optional<std::string> path = PosixFiles::HostPath(n)) return *path;
    std::string text(n);
    if (char letter = DriveLetterOf(n)) text += std::string(" (TOLVANE_DRIVE_") + letter + " is not set)";
    return text;
  }
  std::string UnreachableDirectory(std::string_view d) override { return PosixFiles::UnreachableDirectory(d); }
  bool WriteErrorLine(std::string_view line) override {
    // Line and newline are joined first so that they go out in one WriteAll call.
    std::string text(line);
    text += '\n';
    return WriteAll(2, text);
  }
  void Sleep(int milliseconds) override { SleepMilliseconds(milliseconds); }

  std::optional<std::string> GetEnv(std::string_view name) override { return EnvironmentValue(name); }
  DateTime Now() override { return LocalNow(); }
  std::int64_t SteadyMilliseconds() override {
    // Asked on every change of a large pass: the coarse clock is a few nanoseconds where
    // the precise one costs tens, and its resolution is far finer than any pacing here.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    // Seconds are widened before the multiplication so that a narrow time_t cannot overflow. For
    // example, 12 s and 345678901 ns give 12345. The clock's zero is arbitrary, so only
    // differences mean anything.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  void HoldSignals() override { PosixTerminal::Hold(); }
  void ReleaseSignals() override { PosixTerminal::Release(); }

  int PollKey() override {
    Resume();
    return terminal_.PollKey();
  }
  void Sound(std::span<const Tone> tones) override {
    Resume();
    terminal_.Sound(tones, console_);
  }
  Console& TheConsole() override {
    // Said once, when the console is first used: a program that never draws says nothing.
    if (!tooSmall_.empty()) WriteAll(2, std::exchange(tooSmall_, std::string()));
    Resume();
    return console_;
  }

 private:
  // Back in the foreground after a stop: the terminal shows the shell's lines, not ours.
  void Resume() {
    // The redraw waits for the next PollKey, Sound or TheConsole call, or the destructor. Code
    // that keeps the Console reference and only draws does not trigger it.
    if (terminal_.TakeResumed()) console_.Redraw();
  }

  PosixFiles files_;
  // Keep caps_, tooSmall_, display_, terminal_ and console_ in this order: construction follows
  // it, and destruction in reverse lets caps_ outlive the two members given a pointer into it.
  std::unique_ptr<TermCaps> caps_;
  // A terminal too small for the display is written to as without one, saying why.
  std::string tooSmall_;
  // Borrowed from caps_, never freed here; null means output without a display.
  const TermCaps* display_;
  PosixTerminal terminal_;
  Console console_;
};

}  // namespace

std::unique_ptr<Platform> StartPosixPlatform() { return std::make_unique<PosixPlatform>(); }

std::unique_ptr<Platform> StartHostPlatform() { return StartPosixPlatform(); }
// Loads a separate set that the caller owns, without the size test the platform applies to its
// own.
std::unique_ptr<TermCaps> StandardOutputTerminal() { return LoadTerminalCaps(); }

}  // namespace platform
