// The file services of the POSIX platform: DOS names resolved through dos_path.h, DOS
// read-only semantics from the permission bits (also for root), a replacing rename
// that keeps the spelling on disk, only regular files opened, new files owned as
// their directory when run as root, calls that a signal interrupted made again, and
// errors that carry errno, the operation and the host path.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

class PosixFiles {
 public:
  File Open(std::string_view dosName);
  File OpenForReading(std::string_view dosName);
  File Create(std::string_view dosName);
  long Read(File file, std::span<std::uint8_t> buffer);
  long Write(File file, std::span<const std::uint8_t> bytes);
  bool Seek(File file, std::int64_t offset);
  std::int64_t Size(File file);
  bool Truncate(File file, std::int64_t size);
  bool Sync(File file);
  void StartWriteback(File file);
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
  bool PrepareRenameReplacing(std::string_view fromDosName, std::string_view toDosName);
  bool RenameReplacing(std::string_view fromDosName, std::string_view toDosName);
  File Reopen(std::string_view dosName);
  bool Reserve(File file, std::int64_t bytes);
  std::optional<DiskSpace> SpaceOf(File file);
  std::string MountPointOf(std::string_view bbsDirectory);
  bool Link(std::string_view existingDosName, std::string_view newDosName);
  bool TryLock(File file, std::int64_t offset, std::int64_t length);
  bool UnlockRange(File file, std::int64_t offset, std::int64_t length);
  bool CopyOwnerAndMode(File from, File to);
  bool TouchNow(File file);
  std::optional<FileStamp> Stamp(File file);
  bool SetStamp(File file, FileStamp stamp);
  bool StillNamed(File file, std::string_view dosName);

  bool RunAsOwnerOf(std::string_view bbsDirectory);
  std::string RootOnlyProblem(std::span<const std::string> dosNames);
  const std::string& RunsAs() const { return runsAs_; }

  // Closes every file still open.
  ~PosixFiles();

  // The host path a DOS name stands for now; nullopt when its drive is not mapped or
  // it holds a NUL byte.
  static std::optional<std::string> HostPath(std::string_view dosName);
  // Why the directory cannot be reached: its drive unmapped, or no directory there; "".
  static std::string UnreachableDirectory(std::string_view dosDirectory);

 private:
  bool Fail(int code, const char* operation, std::string path);
  bool FailErrno(const char* operation, std::string path);
  std::optional<std::string> Resolve(std::string_view dosName, const char* operation);
  // As Resolve, but a directory on the way that cannot be listed fails ("listing", its
  // errno) instead of leaving the rest of the name as given.
  std::optional<std::string> ResolveStrictly(std::string_view dosName, const char* operation);
  // The host directory whose file system FreeSpace measures for the BBS directory.
  static std::optional<std::string> MeasuredDirectory(std::string_view bbsDirectory);
  File OpenResolved(std::string_view dosName, int flags, const char* operation, bool refuseReadOnly);
  File OpenPath(const std::string& path, int flags, const char* operation, bool refuseReadOnly);
  File CreateNew(const std::string& path, const char* operation);
  File Emptied(File fd);
  bool SetRangeLock(File file, short type, std::int64_t offset, std::int64_t length, const char* operation);
  std::string PathOf(File file) const;
  bool ExistsForAttributes(std::string_view dosName, const char* operation);

  // A replacing rename whose names were resolved ahead of it.
  struct PreparedRename {
    std::string fromDosName, toDosName, from, to;
  };

  Error error_;
  std::optional<PreparedRename> prepared_;
  std::string runsAs_;  // "user bbs" once RunAsOwnerOf changed the identity
  std::map<File, std::string> paths_;  // host path of each open file, for error lines
};

}  // namespace platform
