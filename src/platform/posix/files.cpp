#include "platform/posix/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/dos_path.h"
#include "platform/posix/clock.h"
#include "platform/posix/errors.h"
#include "platform/posix/privileges.h"

namespace platform {
namespace {

std::optional<std::string> EnvValue(const std::string& name) { return EnvironmentValue(name); }

// A call that a signal interrupted (EINTR) is made again: an interruption never fails an
// operation, and so never switches notices off or ends a night. Not for close, whose
// descriptor Linux has released by then.
template <typename Call>
auto Retried(Call call) {
  decltype(call()) rc;
  do {
    rc = call();
  } while (rc == -1 && errno == EINTR);
  return rc;
}

// The entries of a directory; nullopt with errno when it cannot be read to its end (a
// listing cut short would hide the spelling looked for).
std::optional<std::vector<std::string>> ListHostDirectory(const std::string& dir) {
  DIR* d;
  do {
    d = ::opendir(dir.empty() ? "." : dir.c_str());
  } while (!d && errno == EINTR);
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(d);
    if (entry) {
      names.emplace_back(entry->d_name);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == 0) break;
    int error = errno;
    ::closedir(d);
    errno = error;
    return std::nullopt;
  }
  ::closedir(d);
  return names;
}

bool EntryExistsExactly(const std::string& path) {
  struct stat st;
  return Retried([&] { return ::lstat(path.c_str(), &st); }) == 0;
}

// DOS read-only: no write permission bit for anyone, whoever the caller is.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::int64_t FreeBytes(const struct statvfs& vfs) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize);
}

// The directory where the file system holding `dir` is mounted: the highest ancestor on
// the same device. The directory itself when its device cannot be told.
std::string MountPointOfPath(const std::string& dir) {
  char* real = ::realpath(dir.c_str(), nullptr);
  if (!real) return dir;
  std::string at(real);
  std::free(real);
  struct stat st {};
  if (Retried([&] { return ::stat(at.c_str(), &st); }) != 0) return at;
  while (at != "/") {
    std::string parent = DirectoryOf(at);
    struct stat up {};
    if (Retried([&] { return ::stat(parent.c_str(), &up); }) != 0 || up.st_dev != st.st_dev) break;
    at = parent;
  }
  return at;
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

std::string PosixFiles::UnreachableDirectory(std::string_view dosDirectory) {
  const char letter = DriveLetterOf(dosDirectory);
  if (letter != 0 && !DriveDirectory(letter, EnvValue))
    return std::string("TOLVANE_DRIVE_") + letter + " is not set";
  std::optional<std::string> path = HostPath(dosDirectory);
  if (!path) return std::string(dosDirectory) + " names no host path";
  std::string dir = path->empty() ? "." : *path;
  struct stat st {};
  if (Retried([&] { return ::stat(dir.c_str(), &st); }) != 0 || !S_ISDIR(st.st_mode)) return *path + " does not exist";
  return "";
}

bool PosixFiles::Fail(int code, const char* operation, std::string path) {
  error_ = posix::ErrnoError(code, operation, std::move(path));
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
  return OpenPath(*path, flags, operation, refuseReadOnly);
}

File PosixFiles::OpenPath(const std::string& path, int flags, const char* operation, bool refuseReadOnly) {
  // Without O_NONBLOCK a FIFO would hold the night until a writer came along.
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // The kernel's own refusals of a directory, a socket or a FIFO without a reader.
    bool notRegular = errno == EISDIR || errno == ENXIO;
    FailErrno(operation, path);
    if (notRegular) error_.kind = ErrorKind::kNotRegular;
    return kNoFile;
  }
  struct stat st {};
  if (Retried([&] { return ::fstat(fd, &st); }) != 0) {
    FailErrno(operation, path);
    ::close(fd);
    return kNoFile;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, operation, path);
    error_.kind = ErrorKind::kNotRegular;
    return kNoFile;
  }
  if (refuseReadOnly && IsReadOnly(st)) {
    ::close(fd);
    Fail(EACCES, operation, path);
    error_.kind = ErrorKind::kReadOnly;
    return kNoFile;
  }
  int status = Retried([&] { return ::fcntl(fd, F_GETFL); });
  if (status < 0 || Retried([&] { return ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK); }) != 0) {
    FailErrno(operation, path);
    ::close(fd);
    return kNoFile;
  }
  paths_[fd] = path;
  return fd;
}

// A new entry, never a link: O_EXCL refuses any name that stands, dangling links too.
File PosixFiles::CreateNew(const std::string& path, const char* operation) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FailErrno(operation, path), kNoFile;
  paths_[fd] = path;
  // Run as root, a file made for the BBS belongs to whoever owns the BBS directory.
  if (::geteuid() == 0) {
    struct stat dir {};
    if (Retried([&] { return ::stat(DirectoryOf(path).c_str(), &dir); }) != 0 ||
        (Retried([&] { return ::fchown(fd, dir.st_uid, dir.st_gid); }) != 0 && errno != EPERM)) {
      FailErrno(operation, path);
      Close(fd);
      return kNoFile;
    }
  }
  return fd;
}

File PosixFiles::Emptied(File fd) {
  if (Retried([&] { return ::ftruncate(fd, 0); }) != 0) {
    FailErrno("creating", PathOf(fd));
    Close(fd);
    return kNoFile;
  }
  return fd;
}

File PosixFiles::Open(std::string_view dosName) { return OpenResolved(dosName, O_RDWR, "opening", true); }

File PosixFiles::OpenForReading(std::string_view dosName) {
  return OpenResolved(dosName, O_RDONLY, "opening", false);
}

File PosixFiles::Create(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "creating");
  if (!path) return kNoFile;
  // Open an existing file first, so a new one can be told apart and given its owner;
  // a second round covers a file made or removed by someone else in between.
  for (int round = 0; round < 2; ++round) {
    // Check read-only on the open file before emptying it, so nothing is lost on refusal.
    File fd = OpenPath(*path, O_RDWR, "creating", true);
    if (fd != kNoFile) return Emptied(fd);
    if (error_.code != ENOENT) return kNoFile;
    fd = CreateNew(*path, "creating");
    if (fd != kNoFile) return fd;
    if (error_.code != EEXIST) return kNoFile;
  }
  // A link to a file that is not there yet: the file is made where it points.
  File fd = OpenPath(*path, O_RDWR | O_CREAT, "creating", true);
  return fd == kNoFile ? kNoFile : Emptied(fd);
}

File PosixFiles::CreateExclusive(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "creating");
  if (!path) return kNoFile;
  return CreateNew(*path, "creating");
}

File PosixFiles::Reopen(std::string_view dosName) {
  return OpenResolved(dosName, O_RDWR | O_NOFOLLOW, "opening", true);
}

File PosixFiles::OpenOrCreate(std::string_view dosName, bool& created) {
  created = false;
  std::optional<std::string> path = Resolve(dosName, "opening");
  if (!path) return kNoFile;
  for (int round = 0; round < 2; ++round) {
    File fd = OpenPath(*path, O_RDWR | O_NOFOLLOW, "opening", true);
    if (fd != kNoFile) return fd;
    if (error_.code != ENOENT) return kNoFile;
    fd = CreateNew(*path, "creating");
    if (fd != kNoFile) return created = true, fd;
    // Another run made it first: open that one.
    if (error_.code != EEXIST) return kNoFile;
  }
  return kNoFile;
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

long PosixFiles::ReadAt(File file, std::int64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::pread(file, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno("reading", PathOf(file)), -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long PosixFiles::WriteAt(File file, std::int64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    errno = 0;
    ssize_t n = ::pwrite(file, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno("writing", PathOf(file)), -1;
    if (n == 0) return Fail(ENOSPC, "writing", PathOf(file)), -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

bool PosixFiles::Seek(File file, std::int64_t offset) {
  if (Retried([&] { return ::lseek(file, static_cast<off_t>(offset), SEEK_SET); }) < 0) return FailErrno("seeking", PathOf(file));
  return true;
}

std::int64_t PosixFiles::Size(File file) {
  struct stat st {};
  if (Retried([&] { return ::fstat(file, &st); }) != 0) return FailErrno("measuring", PathOf(file)), -1;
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

void PosixFiles::StartWriteback(File file) {
#ifdef __linux__
  // Only a start: the data is not durable until Sync, and a failure here changes nothing.
  sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
#endif
}

bool PosixFiles::Sync(File file) {
  if (Retried([&] { return ::fsync(file); }) != 0) return FailErrno("syncing", PathOf(file));
  return true;
}

bool PosixFiles::Close(File file) {
  std::string path = PathOf(file);
  paths_.erase(file);
  // Linux releases the descriptor even when close reports EINTR: never retry.
  if (::close(file) != 0 && errno != EINTR) return FailErrno("closing", path);
  return true;
}

bool PosixFiles::SetRangeLock(File file, short type, std::int64_t offset, std::int64_t length,
                              const char* operation) {
  // An open-file-description lock: closing another descriptor of the file keeps it.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;
  int rc;
  do {
    rc = ::fcntl(file, F_OFD_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return FailErrno(operation, PathOf(file));
  return true;
}

bool PosixFiles::TryLock(File file, std::int64_t offset, std::int64_t length) {
  if (SetRangeLock(file, F_WRLCK, offset, length, "locking")) return true;
  // Both are what fcntl gives when another holds the range.
  if (error_.code == EAGAIN || error_.code == EACCES) error_.kind = ErrorKind::kHeldByAnother;
  return false;
}

bool PosixFiles::UnlockRange(File file, std::int64_t offset, std::int64_t length) {
  return SetRangeLock(file, F_UNLCK, offset, length, "unlocking");
}

bool PosixFiles::Delete(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "deleting");
  if (!path) return false;
  struct stat st {};
  if (Retried([&] { return ::lstat(path->c_str(), &st); }) != 0) return FailErrno("deleting", *path);
  if (IsReadOnly(st) && !S_ISLNK(st.st_mode)) return Fail(EACCES, "deleting", *path);
  if (Retried([&] { return ::unlink(path->c_str()); }) != 0) return FailErrno("deleting", *path);
  return true;
}

std::optional<std::string> PosixFiles::ResolveStrictly(std::string_view dosName, const char* operation) {
  if (dosName.find('\0') != std::string_view::npos) return Fail(ENOENT, operation, std::string(dosName)), std::nullopt;
  int listingError = 0;
  std::string unlisted;
  auto list = [&](const std::string& dir) {
    std::optional<std::vector<std::string>> names = ListHostDirectory(dir);
    if (!names && listingError == 0) {
      listingError = errno != 0 ? errno : EIO;
      unlisted = dir.empty() ? "." : dir;
    }
    return names;
  };
  std::optional<std::string> path = ResolveDosName(dosName, EnvValue, list, EntryExistsExactly);
  if (!path) return Fail(ENOENT, operation, std::string(dosName)), std::nullopt;
  if (listingError != 0) return Fail(listingError, "listing", unlisted), std::nullopt;
  return path;
}

bool PosixFiles::PrepareRenameReplacing(std::string_view fromDosName, std::string_view toDosName) {
  prepared_.reset();
  std::optional<std::string> from = ResolveStrictly(fromDosName, "renaming");
  if (!from) return false;
  // The spelling the replaced file has on disk, which the new one takes: a name as
  // given that stands nowhere would make a second user file beside the first.
  std::optional<std::string> to = ResolveStrictly(toDosName, "renaming");
  if (!to) return false;
  struct stat st {};
  if (Retried([&] { return ::lstat(to->c_str(), &st); }) != 0) return FailErrno("renaming", *to);
  prepared_ = PreparedRename{std::string(fromDosName), std::string(toDosName), *from, *to};
  return true;
}

bool PosixFiles::RenameReplacing(std::string_view fromDosName, std::string_view toDosName) {
  if (!prepared_ || prepared_->fromDosName != fromDosName || prepared_->toDosName != toDosName)
    if (!PrepareRenameReplacing(fromDosName, toDosName)) return false;
  const PreparedRename rename = *std::exchange(prepared_, std::nullopt);
  if (Retried([&] { return ::rename(rename.from.c_str(), rename.to.c_str()); }) != 0)
    return FailErrno("renaming", rename.from);
  return true;
}

bool PosixFiles::Link(std::string_view existingDosName, std::string_view newDosName) {
  std::optional<std::string> existing = ResolveStrictly(existingDosName, "linking");
  if (!existing) return false;
  // An entry differing only in case resolves to itself, so link refuses it as EEXIST.
  std::optional<std::string> added = ResolveStrictly(newDosName, "linking");
  if (!added) return false;
  if (Retried([&] { return ::linkat(AT_FDCWD, existing->c_str(), AT_FDCWD, added->c_str(), 0); }) == 0) return true;
  FailErrno("linking", errno == EEXIST ? *added : *existing);
  // What FAT and some network shares answer: no second names here.
  if (error_.code == EPERM || error_.code == EOPNOTSUPP || error_.code == EXDEV) error_.kind = ErrorKind::kNoLinks;
  return false;
}

bool PosixFiles::SyncDirectoryOf(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "syncing");
  if (!path) return false;
  std::string dir = DirectoryOf(*path);
  int fd = Retried([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return FailErrno("syncing", dir);
  bool ok = Retried([&] { return ::fsync(fd); }) == 0;
  if (!ok) FailErrno("syncing", dir);
  ::close(fd);
  return ok;
}

bool PosixFiles::ExistsForAttributes(std::string_view dosName, const char* operation) {
  std::optional<std::string> path = Resolve(dosName, operation);
  if (!path) return false;
  struct stat st {};
  if (Retried([&] { return ::stat(path->c_str(), &st); }) != 0) return FailErrno(operation, *path);
  return true;
}

bool PosixFiles::SetHidden(std::string_view dosName) { return ExistsForAttributes(dosName, "hiding"); }

std::optional<DateTime> PosixFiles::ModificationTime(File file) {
  struct stat st {};
  if (Retried([&] { return ::fstat(file, &st); }) != 0) return FailErrno("reading the time of", PathOf(file)), std::nullopt;
  std::time_t t = st.st_mtime;
  std::tm local {};
  if (!::localtime_r(&t, &local)) return Fail(EOVERFLOW, "reading the time of", PathOf(file)), std::nullopt;
  // A DOS directory entry holds seconds in steps of two.
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec & ~1};
}

bool PosixFiles::CopyOwnerAndMode(File from, File to) {
  struct stat st {};
  if (Retried([&] { return ::fstat(from, &st); }) != 0) return FailErrno("reading the owner of", PathOf(from));
  // Only root can give a file away; elsewhere the file stays the caller's.
  if (::geteuid() == 0) {
    if (Retried([&] { return ::fchown(to, st.st_uid, st.st_gid); }) != 0 && errno != EPERM) return FailErrno("changing the owner of", PathOf(to));
  } else {
    // The group is what lets the nodes at the file: a new file in another group could
    // shut them out of it the next morning.
    struct stat mine {};
    if (Retried([&] { return ::fstat(to, &mine); }) != 0) return FailErrno("reading the owner of", PathOf(to));
    if (mine.st_gid != st.st_gid && Retried([&] { return ::fchown(to, static_cast<uid_t>(-1), st.st_gid); }) != 0) {
      if (errno != EPERM) return FailErrno("changing the group of", PathOf(to));
      Fail(EPERM, "changing the group of", PathOf(to));
      error_.kind = ErrorKind::kGroupNotKept;
      error_.ownership = UserText(st.st_uid, HostUser) + ", " + GroupText(st.st_gid, HostGroup);
      return false;
    }
  }
  // After the owner: a change of owner clears the set-id bits.
  if (Retried([&] { return ::fchmod(to, st.st_mode & 07777); }) != 0) return FailErrno("changing the mode of", PathOf(to));
  return true;
}

bool PosixFiles::RunAsOwnerOf(std::string_view bbsDirectory) {
  if (::geteuid() != 0) return true;
  // A directory that cannot be looked at holds no CONFIG.RA to open either.
  std::optional<std::string> path = HostPath(bbsDirectory);
  if (!path) return true;
  const std::string dir = path->empty() ? "." : *path;
  std::optional<Identity> identity = OwnerIdentity(StatHost(dir), HostUser);
  if (!identity) return true;
  const std::string who = UserText(identity->uid, HostUser);
  if (!Become(*identity)) {
    error_ = posix::ErrnoError(errno != 0 ? errno : EPERM, "becoming " + who + ", the owner of", dir);
    return false;
  }
  runsAs_ = who;
  return true;
}

std::string PosixFiles::RootOnlyProblem(std::span<const std::string> dosNames) {
  if (::geteuid() != 0) return "";
  std::vector<std::string> paths;
  std::string cwd;
  if (char* here = ::getcwd(nullptr, 0)) {
    cwd = here;
    std::free(here);
  }
  for (const std::string& name : dosNames) {
    std::optional<std::string> path = HostPath(name);
    if (!path) continue;
    if (path->empty() || path->front() != '/') *path = cwd + "/" + (path->empty() ? "." : *path);
    paths.push_back(*path);
    // Where its links lead, with every directory above that.
    if (char* real = ::realpath(path->c_str(), nullptr)) {
      paths.emplace_back(real);
      std::free(real);
    }
  }
  return platform::RootOnlyProblem(paths, StatHost, HostUser, HostGroup);
}

bool PosixFiles::TouchNow(File file) {
  if (Retried([&] { return ::futimens(file, nullptr); }) != 0) return FailErrno("setting the time of", PathOf(file));
  return true;
}

std::optional<FileStamp> PosixFiles::Stamp(File file) {
  struct stat st {};
  if (Retried([&] { return ::fstat(file, &st); }) != 0) return FailErrno("reading the time of", PathOf(file)), std::nullopt;
  return FileStamp{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
}

bool PosixFiles::SetStamp(File file, FileStamp stamp) {
  struct timespec times[2] {};
  times[0].tv_nsec = UTIME_OMIT;  // the access time is nobody's concern
  times[1].tv_sec = static_cast<std::time_t>(stamp.seconds);
  times[1].tv_nsec = stamp.nanoseconds;
  if (Retried([&] { return ::futimens(file, times); }) != 0) return FailErrno("setting the time of", PathOf(file));
  return true;
}

std::optional<std::string> PosixFiles::MeasuredDirectory(std::string_view bbsDirectory) {
  if (char letter = DriveLetterOf(bbsDirectory)) return DriveDirectory(letter, EnvValue);
  // Names glued onto a value without its separator land beside its last component.
  std::string_view holder = bbsDirectory;
  if (!holder.empty() && holder.back() != '\\' && holder.back() != '/') {
    std::size_t separator = holder.find_last_of("\\/");
    holder = separator == std::string_view::npos ? std::string_view() : holder.substr(0, separator + 1);
  }
  return HostPath(holder);
}

std::int64_t PosixFiles::FreeSpace(std::string_view bbsDirectory) {
  std::optional<std::string> dir = MeasuredDirectory(bbsDirectory);
  if (!dir) return -1;
  struct statvfs vfs {};
  if (Retried([&] { return ::statvfs(dir->empty() ? "." : dir->c_str(), &vfs); }) != 0) return -1;
  return FreeBytes(vfs);
}

std::string PosixFiles::MountPointOf(std::string_view bbsDirectory) {
  std::optional<std::string> dir = MeasuredDirectory(bbsDirectory);
  return dir ? MountPointOfPath(dir->empty() ? "." : *dir) : std::string();
}

bool PosixFiles::Reserve(File file, std::int64_t bytes) {
  if (bytes <= 0) return true;
#ifdef __linux__
  if (Retried([&] { return ::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)); }) == 0) return true;
  // A file system that cannot reserve (tmpfs of old, NFS, FAT through some drivers) is
  // written as before: its room is found out by the writes.
  if (errno == EOPNOTSUPP || errno == ENOSYS) return true;
  return FailErrno("reserving room for", PathOf(file));
#else
  (void)file;
  return true;
#endif
}

std::optional<DiskSpace> PosixFiles::SpaceOf(File file) {
  struct statvfs vfs {};
  if (Retried([&] { return ::fstatvfs(file, &vfs); }) != 0) return std::nullopt;
  return DiskSpace{FreeBytes(vfs), MountPointOfPath(DirectoryOf(PathOf(file)))};
}

bool PosixFiles::StillNamed(File file, std::string_view dosName) {
  std::optional<std::string> path = HostPath(dosName);
  struct stat open {}, named {};
  if (!path || ::fstat(file, &open) != 0 || ::lstat(path->c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace platform
