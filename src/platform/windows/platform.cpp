// The Windows platform: the file services, the clock and environment, and the console.
#include "platform/windows/platform.h"

#include <windows.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/dos_path.h"
#include "platform/host.h"
#include "platform/windows/clock.h"
#include "platform/windows/console_host.h"
#include "platform/windows/files.h"
#include "platform/windows/text.h"

namespace platform {
namespace {

// Joins the file services and the console host behind the one Platform interface. File calls go to
// files_, key and sound calls to host_, and drawing goes through console_, which sends its output
// back through host_. LastError reads files_ alone, so a failure in WriteErrorLine shows only in
// its return value.
class WindowsPlatform : public Platform {
 public:
  // The callbacks handed to console_ capture this, so the object must stay at one address for as
  // long as console_ lives; the factory below keeps it on the heap for that.
  WindowsPlatform()
      : console_([this](std::string_view bytes) { return host_.WriteOut(bytes); }, host_.Caps()) {
    console_.SetClock([this] { return SteadyMilliseconds(); });
    // Without Caps no cell drawer is set, and console_ is left with the byte output given to its
    // constructor.
    if (host_.Caps()) {
      console_.SetCellDisplay(
          [this](const Screen& screen, bool intensityOnly) { return host_.DrawCells(screen, intensityOnly); });
    }
    // Kept here rather than written, until TheConsole is first called.
    tooSmall_ = host_.TooSmall();
  }
  // Finish comes before Restore, so that console_ ends while host_ is still set up for drawing.
  // The members go afterwards in reverse order, files_ last, and its destructor closes the files
  // still open.
  ~WindowsPlatform() override {
    console_.Finish();
    host_.Restore();
  }

  File Open(std::string_view n) override { return files_.Open(n); }
  File OpenForReading(std::string_view n) override { return files_.OpenForReading(n); }
  File Create(std::string_view n) override { return files_.Create(n); }
  long Read(File f, std::span<std::uint8_t> b) override { return files_.Read(f, b); }
  long Write(File f, std::span<const std::uint8_t> b) override { return files_.Write(f, b); }
  std::int64_t Size(File f) override { return files_.Size(f); }
  bool Truncate(File f, std::int64_t s) override { return files_.Truncate(f, s); }
  bool Sync(File f) override { return files_.Sync(f); }
  bool Close(File f) override { return files_.Close(f); }
  bool Delete(std::string_view n) override { return files_.Delete(n); }
  bool SyncDirectoryOf(std::string_view n) override { return files_.SyncDirectoryOf(n); }
  bool SetHidden(std::string_view n) override { return files_.SetHidden(n); }
  std::optional<DateTime> ModificationTime(File f) override { return files_.ModificationTime(f); }
  std::int64_t FreeSpace(std::string_view d) override { return files_.FreeSpace(d); }
  const Error& LastError() const override { return files_.LastError(); }
  long ReadAt(File f, std::int64_t o, std::span<std::uint8_t> b) override { return files_.ReadAt(f, o, b); }
  long WriteAt(File f, std::int64_t o, std::span<const std::uint8_t> b) override { return files_.WriteAt(f, o, b); }
  File CreateExclusive(std::string_view n) override { return files_.CreateExclusive(n); }
  File OpenOrCreate(std::string_view n, bool& created) override { return files_.OpenOrCreate(n, created); }
  bool RenameReplacing(std::string_view a, std::string_view b) override { return files_.RenameReplacing(a, b); }
  bool Link(std::string_view a, std::string_view b) override { return files_.Link(a, b); }
  bool TryLock(File f, std::int64_t o, std::int64_t l) override { return files_.TryLock(f, o, l); }
  bool UnlockRange(File f, std::int64_t o, std::int64_t l) override { return files_.UnlockRange(f, o, l); }
  bool CopyOwnerAndMode(File from, File to) override { return files_.CopyOwnerAndMode(from, to); }
  bool TouchNow(File f) override { return files_.TouchNow(f); }
  std::optional<FileStamp> Stamp(File f) override { return files_.Stamp(f); }
  bool SetStamp(File f, FileStamp s) override { return files_.SetStamp(f, s); }
  File Reopen(std::string_view n) override { return files_.Reopen(n); }
  bool Reserve(File f, std::int64_t bytes) override { return files_.Reserve(f, bytes); }
  std::optional<DiskSpace> SpaceOf(File f) override { return files_.SpaceOf(f); }
  std::string MountPointOf(std::string_view d) override { return files_.MountPointOf(d); }
  bool StillNamed(File f, std::string_view n) override { return files_.StillNamed(f, n); }
  // An empty name skips HostPath and goes on as an empty path. A name HostPath refuses, one
  // holding a NUL byte, also ends as an empty wide string, never as a path cut short at the NUL.
  void DeleteOnInterrupt(std::string_view n) override {
    std::optional<std::string> path = n.empty() ? std::optional<std::string>("") : WindowsFiles::HostPath(n);
    WindowsConsole::DeleteOnInterrupt(path ? Widened(*path) : std::wstring());
  }

  // Falls back to the name as given when no host path can be made, so the caller gets text to show
  // but can't tell the refusal from it.
  std::string HostPath(std::string_view n) override {
    if (std::optional<std::string> path = WindowsFiles::HostPath(n)) return *path;
    return std::string(n);
  }
  std::string UnreachableDirectory(std::string_view d) override { return WindowsFiles::UnreachableDirectory(d); }
  bool WriteErrorLine(std::string_view line) override {
    std::string text(line);
    text += '\n';
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a real console. When standard error is redirected to a file
    // or pipe it fails, and the bytes go out unconverted below.
    if (GetConsoleMode(err, &mode)) {
      std::wstring wide = Widened(text);
      DWORD written = 0;
      return WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
    }
    // WriteFile may take only part of the bytes: with 10 to write and 4 taken, done is 4 and the
    // next call offers 6 from there. A successful call that takes none counts as failure, or the
    // loop might never end.
    std::size_t done = 0;
    while (done < text.size()) {
      DWORD written = 0;
      if (!WriteFile(err, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr) ||
          written == 0)
        return false;
      done += written;
    }
    return true;
  }
  void Sleep(int milliseconds) override {
    // The test matters because -1 cast to DWORD is INFINITE. The leading :: reaches the Windows
    // function; without it the method would call itself.
    if (milliseconds > 0) ::Sleep(static_cast<DWORD>(milliseconds));
  }

  std::optional<std::string> GetEnv(std::string_view name) override { return EnvironmentValue(name); }
  DateTime Now() override { return LocalNow(); }
  // Counts from system start, so setting the wall clock doesn't disturb it, and 64 bits don't wrap
  // after 49.7 days as the 32-bit count does. Use it for intervals, not dates.
  std::int64_t SteadyMilliseconds() override { return static_cast<std::int64_t>(GetTickCount64()); }
  void HoldSignals() override { WindowsConsole::Hold(); }
  void ReleaseSignals() override { WindowsConsole::Release(); }

  int PollKey() override { return host_.PollKey(); }
  void Sound(std::span<const Tone> tones) override { host_.Sound(tones, console_); }
  Console& TheConsole() override {
    // Said once, when the console is first used: a program that never draws says nothing.
    if (!tooSmall_.empty()) {
      // The exchange empties tooSmall_ before writing, so later calls skip this block. The last
      // character is dropped because WriteErrorLine adds its own newline; the test above keeps
      // pop_back off an empty string.
      std::string line = std::exchange(tooSmall_, std::string());
      line.pop_back();
      WriteErrorLine(line);
    }
    return console_;
  }

 private:
  WindowsFiles files_;
  // Must stay declared before console_: members are built in declaration order, and console_'s
  // initializer already calls host_.Caps().
  WindowsConsole host_;
  std::string tooSmall_;
  Console console_;
};

}  // namespace

std::unique_ptr<Platform> StartWindowsPlatform() { return std::make_unique<WindowsPlatform>(); }

std::unique_ptr<Platform> StartHostPlatform() { return StartWindowsPlatform(); }
// The Windows console is drawn cell by cell, not through control sequences of a terminal.
std::unique_ptr<TermCaps> StandardOutputTerminal() { return nullptr; }

}  // namespace platform
