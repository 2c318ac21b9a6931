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

// What kind of failure the host met, for the code above the platform to ask; the host
// decides it from its own number, which the error keeps.
enum class ErrorKind {
  kOther,
  kNotFound,        // no such file or directory
  kExists,          // a file of that name is there already
  kNoSpace,         // the disk, or the user's share of it, is full
  kHeldByAnother,   // a lock another program holds
  kNoLinks,         // the file system gives a file no second name
  kDenied,          // the host refused the access (permissions, privileges)
  kReadOnly,        // a read-only file refused for writing
  kReadOnlyMedium,  // the medium (or a platform that only looks) takes no writes
  kNotRegular,      // a FIFO, a device or a directory under the name, never opened
  kGroupNotKept,    // the replacing file could not be given the replaced one's group
  kCutShort,        // a file held less than its size said when it was read
  kTooLarge,        // a file cannot grow that far
  kNoMemory,        // the memory ran out
};

// What the last failed operation was: ready for the one-line unexpected-failure message.
struct Error {
  int code = 0;           // the host's error number
  std::string operation;  // "opening", "reading", "writing", "renaming", ...
  std::string path;       // host path (or the DOS name when it could not be resolved)
  ErrorKind kind = ErrorKind::kOther;
  // With kGroupNotKept, whose the replaced file is ("user bbs, group dosemu").
  std::string ownership = {};
  // A host with texts of its own for its numbers (Windows) gives the failure's here;
  // "" for the C library's text of `code`.
  std::string hostText = {};

  bool Is(ErrorKind k) const { return kind == k; }
};

// An error of that kind with the host's number for it, for a failure the program finds
// itself (a file cut short meanwhile, a base too full to number).
Error ErrorOf(ErrorKind kind, std::string operation, std::string path);

// The exit code of an unexpected failure: its number, 1 when it has none; a number above
// 254 (a Windows system error code can be) ends with 254, 255 being the interrupt.
inline int ExitCodeOfFailure(const Error& error) {
  if (error.code == 0) return 1;
  return error.code > 254 || error.code < 0 ? 254 : error.code;
}

// The line that says why a file that is not a regular file was not opened.
inline std::string NotRegularText(const Error& error) { return error.path + " is not a regular file"; }

// A file's exact modification time: seconds since 1970-01-01 UTC and nanoseconds.
struct FileStamp {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;  // 0..999999999
  bool operator==(const FileStamp&) const = default;
};

// The room on a file system: the bytes an unprivileged writer may still use there, and
// the host directory where it is mounted, for a line that names it.
struct DiskSpace {
  std::int64_t freeBytes = -1;
  std::string mountPoint;
};

// One tone of a beep: frequency in hertz and duration in milliseconds.
struct Tone {
  int hertz = 0;
  int milliseconds = 0;
};

// The seam is a few services; each owner is handed those it uses, and only run/ holds
// them all, bundled as the Platform.

// Files: names, open files, locks, stamps, free space, host paths, and the identity the
// files are reached as.
class Files {
 public:
  virtual ~Files() = default;

  // A failing call returns kNoFile, -1 or false and leaves its reason in LastError().
  // No open waits, and only regular files open (any other fails with kNotRegular);
  // Open, OpenForReading and Create follow a link to one.
  // Opens an existing file for reading and writing at offset 0; a read-only file fails.
  virtual File Open(std::string_view dosName) = 0;
  // Opens an existing file for reading only (the log's "can it be opened" probe).
  virtual File OpenForReading(std::string_view dosName) = 0;
  // Creates a file empty, replacing one of that name; a read-only one is not replaced.
  // A new file (not one replaced) takes, when run as root, its directory's owner and group.
  virtual File Create(std::string_view dosName) = 0;
  // Reads up to buffer.size() bytes at the current position; the count, 0 at the end, -1 on failure.
  virtual long Read(File file, std::span<std::uint8_t> buffer) = 0;
  // Writes all the bytes at the current position; the count, -1 on failure (a write cut
  // short is a full disk, kNoSpace, once what fitted is stored).
  virtual long Write(File file, std::span<const std::uint8_t> bytes) = 0;
  virtual std::int64_t Size(File file) = 0;  // -1 on failure
  virtual bool Truncate(File file, std::int64_t size) = 0;
  virtual bool Sync(File file) = 0;  // the content is on the disk
  // Starts writing the bytes written so far towards the disk without waiting for it, so
  // a later Sync has less to wait for; a hint that may do nothing.
  virtual void StartWriteback(File /*file*/) {}
  virtual bool Close(File file) = 0;
  virtual bool Delete(std::string_view dosName) = 0;
  // Makes the directory entry of the named file durable (after a rename).
  virtual bool SyncDirectoryOf(std::string_view dosName) = 0;
  virtual bool SetHidden(std::string_view dosName) = 0;
  // Last modification of an open file, local time, seconds rounded down to even.
  virtual std::optional<DateTime> ModificationTime(File file) = 0;
  // Free bytes where files under the BBS system directory go (names glued onto a value
  // without its separator go beside its last component); -1 when it cannot be measured.
  virtual std::int64_t FreeSpace(std::string_view bbsDirectory) = 0;
  virtual const Error& LastError() const = 0;

  // Reads up to buffer.size() bytes at offset, the position unchanged; the count, 0 past
  // the end, -1 on failure.
  virtual long ReadAt(File file, std::int64_t offset, std::span<std::uint8_t> buffer) = 0;
  // Writes all the bytes at offset, the position unchanged; the count, -1 on failure
  // (short: kNoSpace).
  virtual long WriteAt(File file, std::int64_t offset, std::span<const std::uint8_t> bytes) = 0;

  // The operations below refuse by default (LastError() untouched) on a platform that
  // does not provide them.
  // Creates a new empty file for reading and writing; fails with kExists when any entry
  // (a link too, in any letter case) has the name. Root gives it the directory's owner.
  virtual File CreateExclusive(std::string_view /*dosName*/) { return kNoFile; }
  // Opens the file for reading and writing, never through a link (ELOOP), creating it
  // exclusively when absent; `created` says which. Read-only fails as Open does.
  virtual File OpenOrCreate(std::string_view /*dosName*/, bool& created) { return created = false, kNoFile; }
  // Renames a closed file over an existing one, which keeps the spelling it has on disk;
  // fails, before any rename, when a directory on the way cannot be listed or the file
  // to be replaced is not there. Uses the names PrepareRenameReplacing found for the same
  // pair, so that the rename itself is then one system call.
  virtual bool RenameReplacing(std::string_view /*fromDosName*/, std::string_view /*toDosName*/) { return false; }
  // Finds the host names of a RenameReplacing ahead of it (every directory listed now),
  // failing as it would; where the platform has nothing to find, true.
  virtual bool PrepareRenameReplacing(std::string_view /*fromDosName*/, std::string_view /*toDosName*/) {
    return true;
  }
  // Opens again, for reading and writing, a file the night made and closed; never through
  // a link standing in its place (ELOOP).
  virtual File Reopen(std::string_view dosName) { return Open(dosName); }
  // Reserves `bytes` on the disk for the file without changing its size, so that writing
  // it up to that size cannot run out of room; true also where the file system cannot
  // reserve (nothing is done then); false with kNoSpace when the room is not there.
  virtual bool Reserve(File /*file*/, std::int64_t /*bytes*/) { return true; }
  // The room on the file system holding the open file; nullopt when it cannot be measured.
  virtual std::optional<DiskSpace> SpaceOf(File /*file*/) { return std::nullopt; }
  // Where the file system that FreeSpace(bbsDirectory) measures is mounted; "" when unknown.
  virtual std::string MountPointOf(std::string_view /*bbsDirectory*/) { return ""; }
  // Gives an existing file a second name (a hard link); kExists when the new name exists
  // in any letter case; kNoLinks where the file system has no links.
  virtual bool Link(std::string_view /*existingDosName*/, std::string_view /*newDosName*/) { return false; }
  // Takes a write lock on length bytes at offset (0: to the end, however far it grows)
  // held by this open file, never waiting; false with kHeldByAnother when another has it.
  virtual bool TryLock(File /*file*/, std::int64_t /*offset*/, std::int64_t /*length*/) { return false; }
  // Releases what TryLock took on that range.
  virtual bool UnlockRange(File /*file*/, std::int64_t /*offset*/, std::int64_t /*length*/) { return false; }
  // Gives `to` the mode of `from` and its owner and group as root (skipped where not
  // permitted); not as root, its group alone, failing with kGroupNotKept when the
  // user is not a member of that group.
  virtual bool CopyOwnerAndMode(File /*from*/, File /*to*/) { return false; }
  // Sets the file's modification time to now.
  virtual bool TouchNow(File /*file*/) { return false; }
  // The file's exact modification time.
  virtual std::optional<FileStamp> Stamp(File /*file*/) { return std::nullopt; }
  // Sets the file's modification time exactly (to put back one read by Stamp).
  virtual bool SetStamp(File /*file*/, FileStamp /*stamp*/) { return false; }
  // True when the name still stands for the open file (not removed or replaced since it
  // was opened); true where the platform cannot tell.
  virtual bool StillNamed(File /*file*/, std::string_view /*dosName*/) { return true; }
  // The file to delete should an interrupt signal end the process; "" for none. Set
  // while the night holds the file's lock, so the deletion happens under it.
  virtual void DeleteOnInterrupt(std::string_view /*dosName*/) {}

  // The host path a DOS name stands for now, for a line that names it; a name on a drive
  // with no mapping comes back as given, followed by the variable that is not set (the
  // DOS name itself where the platform has no other).
  virtual std::string HostPath(std::string_view dosName) { return std::string(dosName); }
  // Why the directory a DOS name stands for cannot be reached ("TOLVANE_DRIVE_E is not
  // set", "/srv/bbs/sys does not exist"), or "" when it can (or the platform cannot tell).
  virtual std::string UnreachableDirectory(std::string_view /*dosDirectory*/) { return ""; }

  // Privileges. Run as root, becomes for good the owner of the BBS system directory
  // when that is another user (the groups of its passwd entry, or the directory's group
  // alone), before any file of the BBS is opened; true with nothing changed when not
  // run as root or the directory is root's; false with LastError() when the change fails.
  virtual bool RunAsOwnerOf(std::string_view /*bbsDirectory*/) { return true; }
  // Still root: "" when every named file or directory that exists, and every directory
  // above it, is root's and writable by no other user or group (a sticky directory above
  // excepted), else the first that is not and who may write it ("/srv/bbs is user
  // bbs's"). "" when not run as root.
  virtual std::string RootOnlyProblem(std::span<const std::string> /*dosNames*/) { return ""; }
  // The user the program runs as when RunAsOwnerOf changed it ("user bbs", "uid 4242"), else "".
  virtual std::string RunsAs() { return ""; }

};

// The clock: local time, a steady count for pacing, and the wait between tries.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;
  // A steady clock in milliseconds from an arbitrary start, for pacing: it never goes back.
  virtual std::int64_t SteadyMilliseconds() = 0;
  // Waits the milliseconds, between the tries of a bounded wait.
  virtual void Sleep(int /*milliseconds*/) {}
};

// The environment and standard error.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> GetEnv(std::string_view name) = 0;
  // Writes one line (without its line end) to standard error; false when it could not.
  virtual bool WriteErrorLine(std::string_view /*line*/) { return false; }
};

// The keyboard, the speaker and the interrupt signals.
class Controls {
 public:
  virtual ~Controls() = default;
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
};

// Every service and the console, for run/ (and the hosts that provide them).
class Platform : public Files, public Clock, public Environment, public Controls {
 public:
  virtual Console& TheConsole() = 0;
};

// Holds the interrupt signals off for the life of the object.
class SignalHold {
 public:
  explicit SignalHold(Controls& plat) : plat_(plat) { plat_.HoldSignals(); }
  ~SignalHold() { plat_.ReleaseSignals(); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  Controls& plat_;
};

}  // namespace platform
