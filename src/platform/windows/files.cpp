/*
 * Carries out file operations on DOS names through Win32 handles. HostPath turns a name into a
 * Windows path, OpenPath turns the path into a handle filed in open_ under a new number, and later
 * calls look the handle up by that number until Close removes it. Failures that go through Fail or
 * FailLast leave their reason in error_, which a later success here does not clear, so it is
 * meaningful only right after a failed call. Names are resolved anew on each call, while an open
 * file stays tied to its handle even if its name moves.
 */
#include "platform/windows/files.h"

#include <windows.h>

#include "platform/dos_path.h"
#include "platform/windows/clock.h"
#include "platform/windows/text.h"

namespace platform {
namespace {

// Other handles may read, write, rename or delete a file that is open here. Keeping others out of
// a part of it is the job of TryLock.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::optional<std::string> EnvValue(const std::string& name) { return EnvironmentValue(name); }

// A letter with no TOLVANE_DRIVE_X is the Windows drive of that letter.
std::optional<std::string> DriveOrWindowsDrive(const std::string& name) {
  std::optional<std::string> value = EnvValue(name);
  // A variable that is set but empty counts as not set.
  if (value && !value->empty()) return value;
  // The trailing backslash makes this the drive's root; "C:" alone would mean the current
  // directory on C.
  return name.substr(name.size() - 1) + ":\\";
}

// Windows matches names without regard to case itself: no directory needs listing.
std::optional<std::vector<std::string>> NoListing(const std::string&) { return std::nullopt; }

// A root keeps its separator: "D:\x" gives "D:\", because "D:" alone means something else to
// Windows. "D:\a\b" gives "D:\a", and a bare name gives ".".
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

LARGE_INTEGER Large(std::int64_t value) {
  LARGE_INTEGER l;
  l.QuadPart = value;
  return l;
}

// The range LockFileEx takes: length 0 is everything from the offset on.
void LockRange(std::int64_t offset, std::int64_t length, OVERLAPPED& at, DWORD& low, DWORD& high) {
  // Length 0 at offset 100 spans INT64_MAX - 100 bytes, so the range ends at the largest signed
  // offset instead of running past it. The offset must not be negative.
  std::uint64_t span = length > 0 ? static_cast<std::uint64_t>(length)
                                  : static_cast<std::uint64_t>(INT64_MAX) - static_cast<std::uint64_t>(offset);
  // Zeroing the structure also clears its event handle, which the lock calls would otherwise try
  // to use.
  at = OVERLAPPED{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  low = static_cast<DWORD>(span & 0xFFFFFFFFu);
  high = static_cast<DWORD>(span >> 32);
}

}  // namespace

// Elevation is looked up once, here, and OpenPath applies it to each open: an elevated process
// follows no link, even where the caller allows it.
WindowsFiles::WindowsFiles(int swapTries, int swapRetryMs)
    : swapTries_(swapTries), swapRetryMs_(swapRetryMs), elevated_(Elevated()) {}

// Files still open are closed without reporting a failure; there is no caller left to read error_.
WindowsFiles::~WindowsFiles() {
  for (const auto& [file, entry] : open_) CloseHandle(entry.handle);
}

bool WindowsFiles::Elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  // A query that fails counts as not elevated, the same answer as for a token that cannot be
  // opened.
  bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                  elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

// Gives a path with backslashes only, or nullopt when the name leads nowhere. It leaves error_
// alone; callers that must report the failure go through Resolve.
std::optional<std::string> WindowsFiles::HostPath(std::string_view dosName) {
  // Win32 takes the path as a null-terminated string, so an embedded null would silently cut the
  // name short and reach a different file.
  if (dosName.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path;
  // A network share (\\server\share\...) is a Windows name already.
  if (dosName.size() >= 2 && IsSeparator(dosName[0]) && IsSeparator(dosName[1])) {
    path = std::string(dosName);
  } else {
    std::optional<std::string> resolved = ResolveDosName(dosName, DriveOrWindowsDrive, NoListing);
    if (!resolved) return std::nullopt;
    path = *resolved;
  }
  for (char& c : path)
    if (c == '/') c = '\\';
  // The drive's folder as given may end in a separator of its own.
  std::string single;
  // Runs of backslashes shrink to one, except for the pair that opens a share name: "D:\\x"
  // becomes "D:\x", while "\\server\\share" becomes "\\server\share". The test i > 1 also ensures
  // that single is not empty when back() is called.
  for (std::size_t i = 0; i < path.size(); ++i)
    if (!(i > 1 && path[i] == '\\' && single.back() == '\\')) single += path[i];
  return single;
}

// Returns the reason as text, or an empty string when the directory is there. A file of that name
// counts as no directory.
std::string WindowsFiles::UnreachableDirectory(std::string_view dosDirectory) {
  std::optional<std::string> path = HostPath(dosDirectory);
  if (!path) return std::string(dosDirectory) + " names no host path";
  std::string dir = path->empty() ? "." : *path;
  DWORD attributes = GetFileAttributesW(Widened(dir).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return dir + " does not exist";
  return "";
}

// Returns false so that a bool method can record the error and fail in one statement; methods with
// another failure value put theirs after a comma.
bool WindowsFiles::Fail(unsigned long code, const char* operation, std::string path) {
  error_ = WindowsError(code, operation, std::move(path));
  return false;
}

bool WindowsFiles::FailLast(const char* operation, std::string path) {
  // The last error is read before anything else can overwrite it, which is why callers run
  // FailLast ahead of cleanup such as CloseHandle. A last error of 0 is replaced, so a failure
  // recorded here does not carry the success code.
  DWORD code = GetLastError();
  return Fail(code != 0 ? code : ERROR_GEN_FAILURE, operation, std::move(path));
}

std::optional<std::string> WindowsFiles::Resolve(std::string_view dosName, const char* operation) {
  std::optional<std::string> path = HostPath(dosName);
  // There is no host path to name in the error, so the DOS name stands in for it.
  if (!path) Fail(ERROR_INVALID_NAME, operation, std::string(dosName));
  return path;
}

// An unknown or closed number gives INVALID_HANDLE_VALUE, so the Win32 file call that receives it
// fails and is reported like any other failure.
void* WindowsFiles::HandleOf(File file) const {
  auto it = open_.find(file);
  return it != open_.end() ? it->second.handle : INVALID_HANDLE_VALUE;
}

// An unknown number still gives a text for the error, such as "file 7".
std::string WindowsFiles::PathOf(File file) const {
  auto it = open_.find(file);
  return it != open_.end() ? it->second.path : "file " + std::to_string(file);
}

// The one place where handles enter open_. Type, link and read-only checks look at the opened
// handle, not at the name beforehand, so they hold for the file that is then used even if the name
// is replaced meanwhile. Each refusal closes the handle before returning kNoFile.
File WindowsFiles::OpenPath(const std::string& path, unsigned long access, unsigned long disposition,
                            const char* operation, bool refuseReadOnly, bool followLinks) {
  const std::wstring wide = Widened(path);
  // When links are not followed, the link itself is opened, which lets the attribute test further
  // down recognise it.
  const bool follow = followLinks && !elevated_;
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // The code is saved first, because GetFileAttributesW can change the last error. Below, only
    // the kind is refined; the code stays as Windows gave it, and Create and OpenOrCreate decide
    // by it.
    DWORD code = GetLastError();
    Fail(code, operation, path);
    if (code == ERROR_ACCESS_DENIED) {
      // Windows refuses a directory and a read-only file alike: tell them apart.
      DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        error_.kind = ErrorKind::kNotRegular;
      else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        error_.kind = ErrorKind::kReadOnly;
    }
    return kNoFile;
  }
  // A device (CON, NUL, COM1, a pipe) is never read or written as a file.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    Fail(ERROR_INVALID_FUNCTION, operation, path);
    // Fail sets the whole error, so the more exact kind has to be put in after it.
    error_.kind = ErrorKind::kNotRegular;
    return kNoFile;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    FailLast(operation, path);
    CloseHandle(h);
    return kNoFile;
  }
  // When a link was followed, the attributes are those of its target, so the test applies only to
  // opens that do not follow.
  if (!follow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A link or junction in a BBS file's place: not followed, and said so.
    CloseHandle(h);
    Fail(kErrorStoppedOnSymlink, operation, path);
    return kNoFile;
  }
  // OpenForReading passes false here, so a read-only file can still be read.
  if (refuseReadOnly && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
    CloseHandle(h);
    Fail(ERROR_ACCESS_DENIED, operation, path);
    error_.kind = ErrorKind::kReadOnly;
    return kNoFile;
  }
  // Numbers count up and are not handed out again, so one kept after Close finds no entry instead
  // of someone else's file.
  File file = next_++;
  open_[file] = OpenEntry{h, path};
  return file;
}

// The file must exist already. A link is followed unless the process is elevated.
File WindowsFiles::Open(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "opening");
  if (!path) return kNoFile;
  return OpenPath(*path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, "opening", true, true);
}

File WindowsFiles::OpenForReading(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "opening");
  if (!path) return kNoFile;
  return OpenPath(*path, GENERIC_READ, OPEN_EXISTING, "opening", false, true);
}

// Gives an empty file, whether the name existed or not. An existing file is cut to 0 bytes rather
// than replaced, so it keeps its attributes.
File WindowsFiles::Create(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "creating");
  if (!path) return kNoFile;
  // Open an existing file first: CREATE_ALWAYS refuses a hidden one, and a read-only
  // one must be refused before anything of it is lost.
  for (int round = 0; round < 2; ++round) {
    File file = OpenPath(*path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, "creating", true, true);
    if (file != kNoFile) {
      // If the cut fails, the file is closed again, and error_ keeps Truncate's reason as long as
      // Close succeeds.
      if (Truncate(file, 0)) return file;
      Close(file);
      return kNoFile;
    }
    // Only a missing file leads on to creation; a missing folder, a link that was refused or a
    // denied access ends here with its own error.
    if (error_.code != ERROR_FILE_NOT_FOUND) return kNoFile;
    file = OpenPath(*path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, "creating", true, false);
    // kExists means that another process made the file after the failed open, so the second round
    // opens that one.
    if (file != kNoFile || !error_.Is(ErrorKind::kExists)) return file;
  }
  // Reached when the name was missing and then taken in both rounds; error_ holds the last
  // kExists.
  return kNoFile;
}

// Nothing is retried and no existing file is opened, so when several runs race for one name, at
// most one gets it.
File WindowsFiles::CreateExclusive(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "creating");
  if (!path) return kNoFile;
  // CREATE_NEW refuses any entry of the name, a link among them, in any letter case.
  return OpenPath(*path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, "creating", true, false);
}

// Sets created only when this call's own CREATE_NEW made the file, so a run that lost the race
// sees false. Unlike Open, it refuses a link even when the process is not elevated.
File WindowsFiles::OpenOrCreate(std::string_view dosName, bool& created) {
  created = false;
  std::optional<std::string> path = Resolve(dosName, "opening");
  if (!path) return kNoFile;
  for (int round = 0; round < 2; ++round) {
    File file = OpenPath(*path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, "opening", true, false);
    if (file != kNoFile) return file;
    // As in Create, any error other than a missing file is final.
    if (error_.code != ERROR_FILE_NOT_FOUND) return kNoFile;
    file = OpenPath(*path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, "creating", true, false);
    if (file != kNoFile) return created = true, file;
    // Another run made it first: open that one.
    if (!error_.Is(ErrorKind::kExists)) return kNoFile;
  }
  return kNoFile;
}

// Reads on until the buffer is full or the file ends, so a count below the buffer's size means end
// of file. A failure gives -1 even if earlier chunks arrived.
long WindowsFiles::Read(File file, std::span<std::uint8_t> buffer) {
  HANDLE h = HandleOf(file);
  std::size_t done = 0;
  while (done < buffer.size()) {
    // ReadFile takes a 32-bit count, so larger buffers go in pieces of at most 1 GiB.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h, buffer.data() + done, chunk, &got, nullptr)) return FailLast("reading", PathOf(file)), -1;
    if (got == 0) break;
    done += got;
  }
  return static_cast<long>(done);
}

// Returns the full length or -1, not a partial count. After a failure, earlier chunks may already
// be in the file and the file pointer has moved past them.
long WindowsFiles::Write(File file, std::span<const std::uint8_t> bytes) {
  HANDLE h = HandleOf(file);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &put, nullptr)) return FailLast("writing", PathOf(file)), -1;
    // A write that stores nothing without saying why is a full disk.
    if (put == 0) return Fail(ERROR_DISK_FULL, "writing", PathOf(file)), -1;
    done += put;
  }
  return static_cast<long>(done);
}

// A positioned transfer on a synchronous handle moves its file pointer: it is put back,
// so the position stays where the program left it, as pread and pwrite leave it.
long WindowsFiles::ReadAt(File file, std::int64_t offset, std::span<std::uint8_t> buffer) {
  HANDLE h = HandleOf(file);
  LARGE_INTEGER position{};
  // A move by 0 from the current position changes nothing and reports where the pointer is.
  if (!SetFilePointerEx(h, Large(0), &position, FILE_CURRENT)) return FailLast("reading", PathOf(file)), -1;
  std::size_t done = 0;
  long result = 0;
  while (done < buffer.size()) {
    OVERLAPPED at{};
    // Each chunk carries its own offset: a read from 100 with 40 bytes done goes on at 140.
    std::uint64_t where = static_cast<std::uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h, buffer.data() + done, chunk, &got, &at)) {
      // With an explicit offset, reading at or past the end fails with this code instead of
      // returning 0 bytes; both count as the end.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      FailLast("reading", PathOf(file));
      result = -1;
      break;
    }
    if (got == 0) break;
    done += got;
  }
  // The loop leaves by break, not return, so that the pointer is put back after a failure too. By
  // then the error has been recorded, so this call cannot change it.
  SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
  return result < 0 ? -1 : static_cast<long>(done);
}

// Works like ReadAt, including the restored file pointer, but stores all bytes or returns -1.
// Writing beyond the end lengthens the file.
long WindowsFiles::WriteAt(File file, std::int64_t offset, std::span<const std::uint8_t> bytes) {
  HANDLE h = HandleOf(file);
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(h, Large(0), &position, FILE_CURRENT)) return FailLast("writing", PathOf(file)), -1;
  std::size_t done = 0;
  long result = 0;
  while (done < bytes.size()) {
    OVERLAPPED at{};
    std::uint64_t where = static_cast<std::uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &put, &at)) {
      FailLast("writing", PathOf(file));
      result = -1;
      break;
    }
    // Without this exit, a write that stores nothing would repeat the same chunk forever.
    if (put == 0) {
      Fail(ERROR_DISK_FULL, "writing", PathOf(file));
      result = -1;
      break;
    }
    done += put;
  }
  SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
  return result < 0 ? -1 : static_cast<long>(done);
}

std::int64_t WindowsFiles::Size(File file) {
  LARGE_INTEGER size{};
  // Failure is -1, since 0 is the size of an empty file.
  if (!GetFileSizeEx(HandleOf(file), &size)) return FailLast("measuring", PathOf(file)), -1;
  return size.QuadPart;
}

bool WindowsFiles::Truncate(File file, std::int64_t size) {
  // Sets the end without moving the file pointer, as ftruncate does.
  FILE_END_OF_FILE_INFO end{};
  // A size beyond the present end lengthens the file. After a cut, the pointer may lie past the
  // new end; Create cuts a file it has just opened, whose pointer is still at 0.
  end.EndOfFile = Large(size);
  if (!SetFileInformationByHandle(HandleOf(file), FileEndOfFileInfo, &end, sizeof end))
    return FailLast("truncating", PathOf(file));
  return true;
}

// Like Open, but a link in the file's place is refused whether or not the process is elevated.
File WindowsFiles::Reopen(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "opening");
  if (!path) return kNoFile;
  return OpenPath(*path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, "opening", true, false);
}

// Asks for disk space ahead of the writes without raising the size that Size reports. The amount
// must not be below the file's present size, because Windows lowers the end of the file to fit a
// smaller allocation.
bool WindowsFiles::Reserve(File file, std::int64_t bytes) {
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize = Large(bytes);
  if (SetFileInformationByHandle(HandleOf(file), FileAllocationInfo, &allocation, sizeof allocation)) return true;
  DWORD code = GetLastError();
  // Only a lack of room, on the disk or in the user's quota, counts as failure.
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL || code == kErrorDiskQuotaExceeded)
    return Fail(code, "reserving space for", PathOf(file));
  // A volume (or wine) that cannot reserve: the writes find out, as before.
  return true;
}

namespace {

// The root of the volume holding a path ("D:\", "\\server\share\"), "" when unknown.
std::string VolumeOf(const std::string& path) {
  std::wstring wide = Widened(path.empty() ? "." : path);
  wchar_t root[MAX_PATH + 1] = {};
  // For a volume mounted in a folder, the root is that folder and not a drive letter.
  if (!GetVolumePathNameW(wide.c_str(), root, MAX_PATH)) return "";
  return Narrowed(root);
}

}  // namespace

// The call wants a directory, so the folder of the open file is asked. The figure is what this
// user may still use, which a quota can make smaller than the free space on the disk.
std::optional<DiskSpace> WindowsFiles::SpaceOf(File file) {
  const std::string dir = DirectoryOf(PathOf(file));
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(Widened(dir).c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return DiskSpace{static_cast<std::int64_t>(available.QuadPart), VolumeOf(dir)};
}

std::string WindowsFiles::MountPointOf(std::string_view bbsDirectory) {
  std::optional<std::string> path = HostPath(bbsDirectory);
  // An empty result covers both a name that cannot be resolved and a volume that cannot be found.
  return path ? VolumeOf(*path) : "";
}

// Tells whether the name still leads to the open file and not to a replacement. The answer holds
// for that moment only, as another process can rename or delete right afterwards.
bool WindowsFiles::StillNamed(File file, std::string_view dosName) {
  // A file deleted without POSIX semantics keeps its name until its last handle closes.
  FILE_STANDARD_INFO standard{};
  // A query that fails is not taken as a pending delete; the comparison below then decides.
  if (GetFileInformationByHandleEx(HandleOf(file), FileStandardInfo, &standard, sizeof standard) &&
      standard.DeletePending)
    return false;
  std::optional<std::string> path = HostPath(dosName);
  if (!path) return false;
  // Asking for attributes alone avoids sharing conflicts with other handles. The flags let a link
  // or a directory in the file's place be opened as itself, so it compares as a different file.
  HANDLE named = CreateFileW(Widened(*path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  // Volume serial number and file index together identify a file. Both handles stay open during
  // the comparison, so the index cannot pass to a new file meanwhile.
  bool same = GetFileInformationByHandle(HandleOf(file), &a) && GetFileInformationByHandle(named, &b) &&
              a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
              a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(named);
  return same;
}

bool WindowsFiles::Sync(File file) {
  // Flushing needs write access, so a file from OpenForReading fails here.
  if (!FlushFileBuffers(HandleOf(file))) return FailLast("syncing", PathOf(file));
  return true;
}

bool WindowsFiles::Close(File file) {
  auto it = open_.find(file);
  if (it == open_.end()) return Fail(ERROR_INVALID_HANDLE, "closing", PathOf(file));
  // The entry is copied and erased before the handle is closed: the number is gone even if closing
  // fails, the destructor does not close the handle a second time, and the path is still there for
  // the error.
  OpenEntry entry = it->second;
  open_.erase(it);
  if (!CloseHandle(entry.handle)) return FailLast("closing", entry.path);
  return true;
}

// Takes an exclusive lock or fails at once; a range held through another handle is reported as a
// failure instead of being waited for. The range may lie beyond the end of the file.
bool WindowsFiles::TryLock(File file, std::int64_t offset, std::int64_t length) {
  OVERLAPPED at;
  DWORD low = 0, high = 0;
  LockRange(offset, length, at, low, high);
  if (!LockFileEx(HandleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, low, high, &at))
    return FailLast("locking", PathOf(file));
  return true;
}

// Offset and length must repeat those given to TryLock, because Windows does not release part of a
// locked range.
bool WindowsFiles::UnlockRange(File file, std::int64_t offset, std::int64_t length) {
  OVERLAPPED at;
  DWORD low = 0, high = 0;
  LockRange(offset, length, at, low, high);
  if (!UnlockFileEx(HandleOf(file), 0, low, high, &at)) return FailLast("unlocking", PathOf(file));
  return true;
}

// Type and attributes are checked on an opened handle, and the same handle is then marked for
// deletion, so the entry checked is the entry removed.
bool WindowsFiles::Delete(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "deleting");
  if (!path) return false;
  const std::wstring wide = Widened(*path);
  // The entry itself, never what a link in its place points at.
  HANDLE h = CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailLast("deleting", *path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    FailLast("deleting", *path);
    CloseHandle(h);
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    CloseHandle(h);
    Fail(ERROR_ACCESS_DENIED, "deleting", *path);
    error_.kind = ErrorKind::kNotRegular;
    return false;
  }
  // A link's own read-only bit does not protect it; only a real file is refused for it.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(h);
    Fail(ERROR_ACCESS_DENIED, "deleting", *path);
    error_.kind = ErrorKind::kReadOnly;
    return false;
  }
  // POSIX delete semantics, where NTFS has them: the name goes at once even while
  // another handle (a second night waiting for the lock) holds the file open.
  FILE_DISPOSITION_INFO_EX posix{};
  posix.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
  bool gone = SetFileInformationByHandle(h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileDispositionInfoEx), &posix, sizeof posix);
  if (!gone) {
    // Elsewhere the name goes when the last handle closes.
    FILE_DISPOSITION_INFO plain{};
    plain.DeleteFile = TRUE;
    gone = SetFileInformationByHandle(h, FileDispositionInfo, &plain, sizeof plain);
  }
  // When both ways fail, the error is that of the second, plain one, and it has to be read before
  // CloseHandle.
  if (!gone) FailLast("deleting", *path);
  CloseHandle(h);
  return gone;
}

// Puts one file in the place of another. Both names must resolve before anything is touched, and
// the handles in open_ play no part.
bool WindowsFiles::RenameReplacing(std::string_view fromDosName, std::string_view toDosName) {
  std::optional<std::string> from = Resolve(fromDosName, "renaming");
  if (!from) return false;
  std::optional<std::string> to = Resolve(toDosName, "renaming");
  if (!to) return false;
  const std::wstring wideFrom = Widened(*from);
  std::wstring wideTo = Widened(*to);
  // The replaced file's spelling on disk is the one the new file takes.
  WIN32_FIND_DATAW found{};
  // If nothing is found, the target name is used as given.
  HANDLE search = FindFirstFileW(wideTo.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    std::size_t slash = wideTo.find_last_of(L"\\/");
    wideTo = (slash == std::wstring::npos ? std::wstring() : wideTo.substr(0, slash + 1)) + found.cFileName;
  }
  // A node holding the old file open without delete sharing refuses the replace for as
  // long as it holds it: tried again for a bounded time, then a failed swap.
  for (int attempt = 1;; ++attempt) {
    // Copying is not allowed by these flags, so a move to another volume fails instead of turning
    // into a copy.
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    DWORD code = GetLastError();
    // Only the codes that a file in use can cause are retried; any other ends the loop at once.
    // With 5 tries and 200 ms the waits add up to 800 ms at most, as none follows the last try. A
    // limit below 1 still gives one attempt.
    if ((code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED && code != ERROR_LOCK_VIOLATION) ||
        attempt >= swapTries_) {
      return Fail(code, "renaming", *from);
    }
    ::Sleep(static_cast<DWORD>(swapRetryMs_));
  }
}

bool WindowsFiles::Link(std::string_view existingDosName, std::string_view newDosName) {
  std::optional<std::string> existing = Resolve(existingDosName, "linking");
  if (!existing) return false;
  std::optional<std::string> added = Resolve(newDosName, "linking");
  if (!added) return false;
  // CreateHardLinkW takes the new name first, the reverse of this method's order. It does not
  // replace an existing entry, and the error below then names the new path.
  if (CreateHardLinkW(Widened(*added).c_str(), Widened(*existing).c_str(), nullptr)) return true;
  DWORD code = GetLastError();
  // FAT32, exFAT and most network shares have no hard links (EOPNOTSUPP: a copy then).
  return Fail(code, "linking", code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? *added : *existing);
}

// Directory entries reach the disk with MOVEFILE_WRITE_THROUGH and the file's own
// flush; Windows has no sync of a directory. The directory must still be there.
bool WindowsFiles::SyncDirectoryOf(std::string_view dosName) {
  std::optional<std::string> path = Resolve(dosName, "syncing");
  if (!path) return false;
  std::string dir = DirectoryOf(*path);
  DWORD attributes = GetFileAttributesW(Widened(dir).c_str());
  // The attributes themselves are not used; reading them shows that the folder is there.
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailLast("syncing", dir);
  return true;
}

bool WindowsFiles::SetAttribute(std::string_view dosName, unsigned long set, unsigned long clear,
                                const char* operation) {
  std::optional<std::string> path = Resolve(dosName, operation);
  if (!path) return false;
  const std::wstring wide = Widened(*path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailLast(operation, *path);
  // Bits are cleared before others are set, so a bit in both masks ends up set. Bits in neither
  // stay as they were.
  DWORD wanted = (attributes & ~clear) | set;
  // "No attributes" is written as FILE_ATTRIBUTE_NORMAL, a value that is valid only on its own.
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (wanted != attributes && !SetFileAttributesW(wide.c_str(), wanted)) return FailLast(operation, *path);
  return true;
}

bool WindowsFiles::SetHidden(std::string_view dosName) {
  return SetAttribute(dosName, FILE_ATTRIBUTE_HIDDEN, 0, "hiding");
}

// Gives local time with the seconds rounded down to even, so 12:30:37 reads as 12:30:36. Stamp
// returns the time without that rounding.
std::optional<DateTime> WindowsFiles::ModificationTime(File file) {
  FILETIME written{};
  if (!GetFileTime(HandleOf(file), nullptr, nullptr, &written))
    return FailLast("reading the time of", PathOf(file)), std::nullopt;
  std::optional<DateTime> local = LocalTimeOf(written);
  if (!local) return FailLast("reading the time of", PathOf(file)), std::nullopt;
  // A DOS directory entry holds seconds in steps of two.
  local->second &= ~1;
  return local;
}

bool WindowsFiles::CopyOwnerAndMode(File from, File to) {
  // A new file takes its folder's permissions on Windows, as the one it replaces did;
  // the attributes that matter to DOS are carried over (read-only is refused earlier).
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(HandleOf(from), &info)) return FailLast("reading the attributes of", PathOf(from));
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(HandleOf(to), FileBasicInfo, &basic, sizeof basic))
    return FailLast("reading the attributes of", PathOf(to));
  // The hidden and system bits of the target are replaced by the source's, but the archive bit is
  // only added: the target has it afterwards if either file had it.
  DWORD kept = info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  basic.FileAttributes = (basic.FileAttributes & ~(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) | kept;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  // Times of 0 leave them as they are.
  basic.CreationTime = basic.LastAccessTime = basic.LastWriteTime = basic.ChangeTime = Large(0);
  if (!SetFileInformationByHandle(HandleOf(to), FileBasicInfo, &basic, sizeof basic))
    return FailLast("changing the attributes of", PathOf(to));
  return true;
}

// Only the last write time is set; the null arguments leave creation and access times alone.
// Windows' file times are UTC, so no zone conversion is needed.
bool WindowsFiles::TouchNow(File file) {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  if (!SetFileTime(HandleOf(file), nullptr, nullptr, &now)) return FailLast("setting the time of", PathOf(file));
  return true;
}

std::optional<FileStamp> WindowsFiles::Stamp(File file) {
  FILETIME written{};
  if (!GetFileTime(HandleOf(file), nullptr, nullptr, &written))
    return FailLast("reading the time of", PathOf(file)), std::nullopt;
  return StampOf(written);
}

// Times are stored in 100 ns ticks, so 123456789 ns becomes 123456700, while a value from Stamp
// converts back exactly.
bool WindowsFiles::SetStamp(File file, FileStamp stamp) {
  FILETIME written = FileTimeOf(stamp);
  if (!SetFileTime(HandleOf(file), nullptr, nullptr, &written)) return FailLast("setting the time of", PathOf(file));
  return true;
}

// Returns the bytes this user may still write, or -1 when the name cannot be resolved or the
// volume gives no answer.
std::int64_t WindowsFiles::FreeSpace(std::string_view bbsDirectory) {
  // Names glued onto a value without its separator land beside its last component.
  std::string_view holder = bbsDirectory;
  if (!holder.empty() && !IsSeparator(holder.back())) {
    // "C:\BBS\NODE" is measured in "C:\BBS\" and "C:NODE" in "C:"; a bare "NODE" leaves an empty
    // name for HostPath to resolve.
    std::size_t separator = holder.find_last_of("\\/");
    if (separator != std::string_view::npos) holder = holder.substr(0, separator + 1);
    else if (DriveLetterOf(holder) != 0) holder = holder.substr(0, 2);
    else holder = std::string_view();
  }
  std::optional<std::string> path = HostPath(holder);
  if (!path) return -1;
  std::string dir = path->empty() ? "." : *path;
  // A drive without a backslash would mean its current directory, so "D:" becomes "D:\".
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  // What this user may use, quotas included.
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(Widened(dir).c_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<std::int64_t>(available.QuadPart);
}

}  // namespace platform
