#include "platform/posix/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/dos_path.h"
#include "platform/posix/clock.h"

namespace platform {
namespace {

std::optional<std::string> EnvValue(const std::string& name) { return EnvironmentValue(name); }

std::optional<std::vector<std::string>> ListHostDirectory(const std::string& dir) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(d)) names.emplace_back(entry->d_name);
  ::closedir(d);
  return names;
}

bool EntryExistsExactly(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// DOS read-only: no write permission bit for anyone, whoever the caller is.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

PosixFiles::~PosixFiles() {
  for (const auto& [fd, path] : paths_) ::close(fd);
}

std::optional<std::string> PosixFiles::HostPath(std::string_view dosName) {
  // The host would end the name at a NUL byte and reach another file.
  if (dosName.find('\0') != std::string_view::npos) return std::nullopt;
  return ResolveDosName(dosName, EnvValue, ListHostDirectory, EntryExistsExactly);
}

bool PosixFiles::Fail(int code, const char* operation, std::string path) {
  error_ = Error{code, operation, std::move(path)};
  errno = code;
  return false;
}

bool PosixFiles::FailErrno(const char* operation, std::string path) {
  return Fail(errno != 0 ? errno : EIO, operation, std::move(path));
}

std::optional<std::string> PosixFiles::Resolve(std::string_view dosName, const char* operation) {
  std::optional<std::string> path = HostPath(dosName);
  // An unmapped drive (or a name no host path can hold) is a missing file, named as
  // the program gave it.
  if (!path) Fail(ENOENT, operation, std::string(dosName));
  return path;
}

std::string PosixFiles::PathOf(File file) const {
  auto it = paths_.find(file);
  return it != paths_.end() ? it->second : "file " + std::to_string(file);
}

File PosixFiles::OpenResolved(std::string_view dosName, int flags, const char* operation, bool refuseReadOnly) {
  std::optional<std::string> path = Resolve(dosName, operation);
  if (!path) return kNoFile;
  int fd;
  do {
    fd = ::open(path->c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FailErrno(operation, *path), kNoFile;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    FailErrno(operation, *path);
    ::close(fd);
    return kNoFile;
  }
  if (S_ISDIR(st.st_mode) || (refuseReadOnly && IsReadOnly(st))) {
    ::close(fd);
    return Fail(S_ISDIR(st.st_mode) ? EISDIR : EACCES, operation, *path), kNoFile;
  }
  paths_[fd] = *path;
  return fd;
}

File PosixFiles::Open(std::string_view dosName) { return OpenResolved(dosName, O_RDWR, "opening", true); }

File PosixFiles::OpenForReading(std::string_view dosName) {
  return OpenResolved(dosName, O_RDONLY, "opening", false);
}

File PosixFiles::Create(std::string_view dosName) {
  // Check read-only on the open file before emptying it, so nothing is lost on refusal.
  File fd = OpenResolved(dosName, O_RDWR | O_CREAT, "creating", true);
  if (fd == kNoFile) return kNoFile;
  if (::ftruncate(fd, 0) != 0) {
    FailErrno("creating", PathOf(fd));
    Close(fd);
    return kNoFile;
  }
  return fd;
}

long PosixFiles::Read(File file, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::read(file, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno("reading", PathOf(file)), -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long PosixFiles::Write(File file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    errno = 0;
    ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno("writing", PathOf(file)), -1;
    // A write that stores nothing without saying why is a full disk.
    if (n == 0) return Fail(ENOSPC, "writing", PathOf(file)), -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

bool PosixFiles::Seek(File file, std::int64_t offset) {
  if (::lseek(file, static_cast<off_t>(offset), SEEK_SET) < 0) return FailErrno("seeking", PathOf(file));
  return true;
}

std::int64_t PosixFiles::Size(File file) {
  struct stat st {};
  if (::fstat(file, &st) != 0) return FailErrno("measuring", PathOf(file)), -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool PosixFiles::Truncate(File file, std::int64_t size) {
  int rc;
  do {
    rc = ::ftruncate(file, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return FailErrno("truncating", PathOf(file));
  return true;
}

bool PosixFiles::Sync(File file) {
  if (::fsync(file) != 0) return FailErrno("syncing", PathOf(file));
  return true;
}

bool PosixFiles::Close(File file) {
  std::string path = PathOf(file);
  paths_.erase(file);
  // Linux releases the descriptor even when close reports EINTR: never retry.
  if (::close(file) != 0 && errno != EINTR) return FailErrno("closing", path);
  return true;
}

bool PosixFiles::SetLock(File file, short type, const char* operation) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  int rc;
  do {
    rc = ::fcntl(file, F_SETLKW, &lock);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return FailErrno(operation, PathOf(file));
  return true;
}

bool PosixFiles::Lock(File file) { return SetLock(file, F_WRLCK, "locking"); }
bool PosixFiles::Unlock(File file) { return SetLock(file, F_UNLCK, "unlocking"); }

bool PosixFiles::Delete(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "deleting");
  if (!path) return false;
  struct stat st {};
  if (::lstat(path->c_str(), &st) != 0) return FailErrno("deleting", *path);
  if (IsReadOnly(st) && !S_ISLNK(st.st_mode)) return Fail(EACCES, "deleting", *path);
  if (::unlink(path->c_str()) != 0) return FailErrno("deleting", *path);
  return true;
}

bool PosixFiles::Rename(std::string_view fromDosName, std::string_view toDosName) {
  std::optional<std::string> from = Resolve(fromDosName, "renaming");
  if (!from) return false;
  // The target resolves to an existing entry that differs only in case, so the rename
  // below refuses it as it refuses an exact name.
  std::optional<std::string> to = Resolve(toDosName, "renaming");
  if (!to) return false;
  if (::renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return FailErrno("renaming", *from);
  // A file system without RENAME_NOREPLACE: a hard link refuses an existing name too.
  if (::link(from->c_str(), to->c_str()) != 0) return FailErrno("renaming", *from);
  if (::unlink(from->c_str()) != 0) return FailErrno("renaming", *from);
  return true;
}

bool PosixFiles::SyncDirectoryOf(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "syncing");
  if (!path) return false;
  std::string dir = DirectoryOf(*path);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailErrno("syncing", dir);
  bool ok = ::fsync(fd) == 0;
  if (!ok) FailErrno("syncing", dir);
  ::close(fd);
  return ok;
}

bool PosixFiles::ExistsForAttributes(std::string_view dosName, const char* operation) {
  std::optional<std::string> path = Resolve(dosName, operation);
  if (!path) return false;
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return FailErrno(operation, *path);
  return true;
}

// The host has no DOS attributes: an existing file already has none that matter.
bool PosixFiles::ClearAttributes(std::string_view dosName) {
  return ExistsForAttributes(dosName, "clearing attributes of");
}

bool PosixFiles::SetHidden(std::string_view dosName) { return ExistsForAttributes(dosName, "hiding"); }

std::optional<DateTime> PosixFiles::ModificationTime(File file) {
  struct stat st {};
  if (::fstat(file, &st) != 0) return FailErrno("reading the time of", PathOf(file)), std::nullopt;
  std::time_t t = st.st_mtime;
  std::tm local {};
  if (!::localtime_r(&t, &local)) return Fail(EOVERFLOW, "reading the time of", PathOf(file)), std::nullopt;
  // A DOS directory entry holds seconds in steps of two.
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec & ~1};
}

std::int64_t PosixFiles::FreeSpace(std::string_view bbsDirectory) {
  std::string dir;
  if (char letter = DriveLetterOf(bbsDirectory)) {
    std::optional<std::string> drive = DriveDirectory(letter, EnvValue);
    if (!drive) return -1;
    dir = *drive;
  } else {
    std::optional<std::string> path = HostPath(bbsDirectory);
    if (!path) return -1;
    dir = *path;
  }
  struct statvfs vfs {};
  if (::statvfs(dir.c_str(), &vfs) != 0) return -1;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize);
}

}  // namespace platform
