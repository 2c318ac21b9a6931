// The platform seam: every file, clock, environment, keyboard and speaker service the
// program uses, and the console it draws on. The rest of the program speaks DOS names
// ("C:\RA\USERS.BBS") and never learns about host paths, POSIX or terminals.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace platform {

// An open file. Negative values are never valid handles.
using File = int;
inline constexpr File kNoFile = -1;

// A local calendar date and time as the DOS clock gives it.
struct DateTime {
  int year = 0;    // four digits
  int month = 0;   // 1..12 (0 when unknown)
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  bool operator==(const DateTime&) const = default;
};

// What the last failed operation was: ready for the one-line unexpected-failure message.
struct Error {
  int code = 0;           // errno
  std::string operation;  // "opening", "reading", "writing", "renaming", ...
  std::string path;       // host path (or the DOS name when it could not be resolved)
};

// One tone of a beep: frequency in hertz and duration in milliseconds.
struct Tone {
  int hertz = 0;
  int milliseconds = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Files. A failing call returns kNoFile, -1 or false and leaves its reason in LastError().
  // Opens an existing file for reading and writing at offset 0; a read-only file fails.
  virtual File Open(std::string_view dosName) = 0;
  // Opens an existing file for reading only (the log's "can it be opened" probe).
  virtual File OpenForReading(std::string_view dosName) = 0;
  // Creates a file empty, replacing one of that name; a read-only one is not replaced.
  virtual File Create(std::string_view dosName) = 0;
  // Reads up to buffer.size() bytes at the current position; the count, 0 at the end, -1 on failure.
  virtual long Read(File file, std::span<std::uint8_t> buffer) = 0;
  // Writes the bytes at the current position; the count written, -1 on failure.
  virtual long Write(File file, std::span<const std::uint8_t> bytes) = 0;
  virtual bool Seek(File file, std::int64_t offset) = 0;
  virtual std::int64_t Size(File file) = 0;  // -1 on failure
  virtual bool Truncate(File file, std::int64_t size) = 0;
  virtual bool Sync(File file) = 0;  // the content is on the disk
  virtual bool Close(File file) = 0;
  // Advisory whole-file lock against other writers of a shared file; waits for it.
  virtual bool Lock(File file) = 0;
  virtual bool Unlock(File file) = 0;
  virtual bool Delete(std::string_view dosName) = 0;
  // Renames a closed file; fails when a file of the new name exists, in any letter case.
  virtual bool Rename(std::string_view fromDosName, std::string_view toDosName) = 0;
  // Makes the directory entry of the named file durable (after a rename).
  virtual bool SyncDirectoryOf(std::string_view dosName) = 0;
  virtual bool ClearAttributes(std::string_view dosName) = 0;
  virtual bool SetHidden(std::string_view dosName) = 0;
  // Last modification of an open file, local time, seconds rounded down to even.
  virtual std::optional<DateTime> ModificationTime(File file) = 0;
  // Free bytes where files under the BBS system directory go; -1 when it cannot be measured.
  virtual std::int64_t FreeSpace(std::string_view bbsDirectory) = 0;
  virtual const Error& LastError() const = 0;

  // Environment and clock.
  virtual std::optional<std::string> GetEnv(std::string_view name) = 0;
  virtual DateTime Now() = 0;
  // A steady clock in milliseconds from an arbitrary start, for pacing: it never goes back.
  virtual std::int64_t SteadyMilliseconds() = 0;

  // The interrupt signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) held off over a section
  // that must not be torn: one that arrives in it acts as soon as the outermost hold is
  // released (the terminal restored, exit 255), and so does a stop (SIGTSTP). Holds
  // nest; each Hold takes one Release.
  virtual void HoldSignals() = 0;
  virtual void ReleaseSignals() = 0;

  // Keyboard: the code of a key that is waiting (3 for Ctrl-C, 27 for a lone Esc), or -1
  // when none is; never waits.
  virtual int PollKey() = 0;

  // Speaker: sounds the tones in turn and returns when silent (instant without a terminal).
  virtual void Sound(std::span<const Tone> tones) = 0;

  virtual Console& TheConsole() = 0;
};

// Holds the interrupt signals off for the life of the object.
class SignalHold {
 public:
  explicit SignalHold(Platform& plat) : plat_(plat) { plat_.HoldSignals(); }
  ~SignalHold() { plat_.ReleaseSignals(); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  Platform& plat_;
};

}  // namespace platform
