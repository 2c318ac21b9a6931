// Files as objects: an open file of the seam that reads and writes at an offset, syncs,
// truncates, locks a byte range and returns each failure as a value, the error inside.
// Dropping one releases it without a word; where the night closes a file, Close() does
// it and its failure is an ending.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ending.h"
#include "platform/platform.h"

namespace platform {

class OpenFile {
 public:
  // Not open yet: every operation but Close fails as on a closed file.
  explicit OpenFile(Files& fs) : fs_(&fs) {}
  OpenFile(Files& fs, File file) : fs_(&fs), file_(file) {}
  ~OpenFile() { Release(); }
  OpenFile(OpenFile&& other) noexcept : fs_(other.fs_), file_(std::exchange(other.file_, kNoFile)) {}
  OpenFile& operator=(OpenFile&& other) noexcept {
    if (this != &other) {
      Release();
      fs_ = other.fs_;
      file_ = std::exchange(other.file_, kNoFile);
    }
    return *this;
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool IsOpen() const { return file_ != kNoFile; }

  // Reads on from the position: the count, 0 at the end.
  Result<std::size_t> Read(std::span<std::uint8_t> into) { return Count(fs_->Read(file_, into)); }
  // Reads at the offset: the count, short past the end.
  Result<std::size_t> ReadAt(std::int64_t offset, std::span<std::uint8_t> into) {
    return Count(fs_->ReadAt(file_, offset, into));
  }
  // Writes all the bytes on from the position, or the ending (a full disk when cut short).
  Stop Write(std::span<const std::uint8_t> bytes) { return Check(fs_->Write(file_, bytes) >= 0); }
  Stop WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) {
    return Check(fs_->WriteAt(file_, offset, bytes) >= 0);
  }
  Result<std::int64_t> Size() {
    const std::int64_t size = fs_->Size(file_);
    if (size < 0) return Failed();
    return size;
  }
  Stop Truncate(std::int64_t size) { return Check(fs_->Truncate(file_, size)); }
  Stop Sync() { return Check(fs_->Sync(file_)); }
  void StartWriteback() { fs_->StartWriteback(file_); }
  // Takes the write lock on the range: true once held, false when another holds it.
  Result<bool> TryLock(std::int64_t offset, std::int64_t length) {
    if (fs_->TryLock(file_, offset, length)) return true;
    if (fs_->LastError().Is(ErrorKind::kHeldByAnother)) return false;
    return Failed();
  }
  Stop Unlock(std::int64_t offset, std::int64_t length) { return Check(fs_->UnlockRange(file_, offset, length)); }
  std::optional<DateTime> ModificationTime() { return fs_->ModificationTime(file_); }
  std::optional<FileStamp> Stamp() { return fs_->Stamp(file_); }
  Stop SetStamp(FileStamp stamp) { return Check(fs_->SetStamp(file_, stamp)); }
  Stop TouchNow() { return Check(fs_->TouchNow(file_)); }
  // Reserves the bytes on the disk; the error (kNoSpace when the room is not there).
  Stop Reserve(std::int64_t bytes) { return Check(fs_->Reserve(file_, bytes)); }
  std::optional<DiskSpace> Space() { return fs_->SpaceOf(file_); }
  bool StillNamed(std::string_view dosName) { return fs_->StillNamed(file_, dosName); }
  // Gives this file the mode, and what may be kept of the owner and group, of `from`.
  Stop TakeOwnerAndModeOf(OpenFile& from) { return Check(fs_->CopyOwnerAndMode(from.file_, file_)); }

  // Closes the file where the night closes it; closing one not open does nothing.
  Stop Close() {
    if (file_ == kNoFile) return std::nullopt;
    return Check(fs_->Close(std::exchange(file_, kNoFile)));
  }

 private:
  void Release() {
    if (file_ != kNoFile) fs_->Close(std::exchange(file_, kNoFile));
  }
  Ending Failed() const { return Ending::Failure(fs_->LastError()); }
  Stop Check(bool ok) const { return ok ? Stop() : Stop(Failed()); }
  Result<std::size_t> Count(long got) const {
    if (got < 0) return Failed();
    return static_cast<std::size_t>(got);
  }

  Files* fs_ = nullptr;
  File file_ = kNoFile;
};

// A name operation's outcome as a value: nothing when `ok`, else the ending of the error
// it left (`Checked(fs, fs.Delete(name))`).
inline Stop Checked(Files& fs, bool ok) { return ok ? Stop() : Stop(Ending::Failure(fs.LastError())); }

// The ways a file is opened by name: the open file, or the error (its kind says why).
// Reading and writing, at offset 0; a read-only file is refused.
Result<OpenFile> OpenForUpdate(Files& fs, std::string_view dosName);
// Reading only.
Result<OpenFile> OpenToRead(Files& fs, std::string_view dosName);
// Created empty, replacing one of that name.
Result<OpenFile> CreateFile(Files& fs, std::string_view dosName);
// Created new; kExists when any entry has the name.
Result<OpenFile> CreateNewFile(Files& fs, std::string_view dosName);
// Opened, or created exclusively when absent (`created` says which); never through a link.
Result<OpenFile> OpenOrCreateFile(Files& fs, std::string_view dosName, bool& created);
// Opened again, for reading and writing, never through a link.
Result<OpenFile> ReopenFile(Files& fs, std::string_view dosName);

// The one reader of a small file whole: what it holds from the position to its end, or
// the error of the read that failed.
Result<std::vector<std::uint8_t>> ReadToEnd(OpenFile& file);

}  // namespace platform
