// The file services of the Windows host: DOS names as they are (drive letters being the
// Windows drives unless TOLVANE_DRIVE_X maps one to a folder), the wide-character API,
// every file opened with read, write and delete sharing so a node keeps its files open,
// DOS read-only and hidden attributes, locks with LockFileEx, no reparse point followed
// where the POSIX host refuses a link (nor anywhere when run elevated), and errors that
// carry the Windows system error code, the operation and the path.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/bounded_wait.h"
#include "platform/platform.h"

namespace platform {

class WindowsFiles {
 public:
  // The replacing rename refused by a sharing violation is tried `swapTries` times,
  // `swapRetryMs` apart: by default the one bounded wait of a lock (30 s in 100 ms tries).
  explicit WindowsFiles(int swapTries = kWaitSleeps + 1, int swapRetryMs = kWaitTryMilliseconds);
  ~WindowsFiles();  // closes every file still open
  WindowsFiles(const WindowsFiles&) = delete;
  WindowsFiles& operator=(const WindowsFiles&) = delete;

  File Open(std::string_view dosName);
  File OpenForReading(std::string_view dosName);
  File Create(std::string_view dosName);
  long Read(File file, std::span<std::uint8_t> buffer);
  long Write(File file, std::span<const std::uint8_t> bytes);
  std::int64_t Size(File file);
  bool Truncate(File file, std::int64_t size);
  bool Sync(File file);
  bool Close(File file);
  bool Delete(std::string_view dosName);
  bool SyncDirectoryOf(std::string_view dosName);
  bool SetHidden(std::string_view dosName);
  std::optional<DateTime> ModificationTime(File file);
  std::int64_t FreeSpace(std::string_view bbsDirectory);
  const Error& LastError() const { return error_; }

  long ReadAt(File file, std::int64_t offset, std::span<std::uint8_t> buffer);
  long WriteAt(File file, std::int64_t offset, std::span<const std::uint8_t> bytes);
  File CreateExclusive(std::string_view dosName);
  File OpenOrCreate(std::string_view dosName, bool& created);
  bool RenameReplacing(std::string_view fromDosName, std::string_view toDosName);
  bool Link(std::string_view existingDosName, std::string_view newDosName);
  bool TryLock(File file, std::int64_t offset, std::int64_t length);
  bool UnlockRange(File file, std::int64_t offset, std::int64_t length);
  bool CopyOwnerAndMode(File from, File to);
  bool TouchNow(File file);
  std::optional<FileStamp> Stamp(File file);
  bool SetStamp(File file, FileStamp stamp);
  File Reopen(std::string_view dosName);
  // Reserves the bytes on the disk (FileAllocationInfo), the size unchanged; true where
  // the volume cannot reserve, false with ENOSPC when the room is not there.
  bool Reserve(File file, std::int64_t bytes);
  std::optional<DiskSpace> SpaceOf(File file);
  std::string MountPointOf(std::string_view bbsDirectory);
  // Whether the name still stands for the open file: the same volume and file index.
  bool StillNamed(File file, std::string_view dosName);

  // The host path of a DOS name: a mapped drive's folder, else the name itself, with
  // backslashes; nullopt when it holds a NUL byte.
  static std::optional<std::string> HostPath(std::string_view dosName);
  // Why the directory cannot be reached ("D:\BBS\C\RA does not exist"), or "".
  static std::string UnreachableDirectory(std::string_view dosDirectory);
  // Whether the process runs with an elevated (administrator's) token.
  static bool Elevated();

 private:
  bool Fail(unsigned long code, const char* operation, std::string path);
  bool FailLast(const char* operation, std::string path);
  std::optional<std::string> Resolve(std::string_view dosName, const char* operation);
  // Opens the path; `disposition` as CreateFileW's; a reparse point is refused unless
  // `followLinks` (and the process is not elevated).
  File OpenPath(const std::string& path, unsigned long access, unsigned long disposition, const char* operation,
                bool refuseReadOnly, bool followLinks);
  void* HandleOf(File file) const;
  std::string PathOf(File file) const;
  bool SetAttribute(std::string_view dosName, unsigned long set, unsigned long clear, const char* operation);

  struct OpenEntry {
    void* handle;
    std::string path;
  };
  Error error_;
  std::map<File, OpenEntry> open_;
  File next_ = 3;
  int swapTries_;
  int swapRetryMs_;
  bool elevated_;
};

}  // namespace platform
