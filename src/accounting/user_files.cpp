#include "accounting/user_files.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "bbs/bytes.h"
#include "platform/host_text.h"

namespace accounting {

namespace {

platform::Ending Misfit(const bbs::UserFileMisfit& misfit, const std::string& hostPath) {
  platform::EndingFacts facts;
  facts.generation = bbs::GenerationName(misfit.generation);
  facts.size = static_cast<std::int64_t>(misfit.size);
  return platform::Ending::Report(platform::EndingName::kUsersFileMisfit, hostPath + ": " + misfit.reason, facts);
}

// The report for 4 and its line: `needed` bytes for `what`, on the file system mounted
// at `mountPoint` (or the directory `where`) with `available` bytes free.
platform::Ending NoRoom(std::int64_t needed, std::int64_t available, const std::string& what,
                        const std::string& mountPoint, const std::string& where) {
  const std::string on = mountPoint.empty() ? where : "the file system mounted at " + mountPoint;
  const std::string free =
      available < 0 ? "whose free space cannot be measured" : std::to_string(available) + " bytes free";
  platform::EndingFacts facts;
  facts.needed = needed;
  facts.available = available;
  return platform::Ending::Report(
      platform::EndingName::kNoDiskSpace,
      "not enough disk space for " + what + ": " + std::to_string(needed) + " bytes needed on " + on + ", " + free,
      facts);
}

}  // namespace

UserFiles::UserFiles(platform::Files& fs, std::string msgBasePath, const bbs::UserCodec& codec)
    : fs_(fs), msgBasePath_(std::move(msgBasePath)), codec_(codec) {}

UserFiles::~UserFiles() {
  if (current_ != platform::kNoFile) fs_.Close(current_);
  if (fresh_ != platform::kNoFile) fs_.Close(fresh_);
}

platform::Stop UserFiles::Close(platform::File& file) {
  platform::File closing = file;
  file = platform::kNoFile;
  if (!fs_.Close(closing)) return Failed();
  return std::nullopt;
}

platform::Stop UserFiles::Open() {
  current_ = fs_.Open(Name("USERS.BBS"));
  if (current_ != platform::kNoFile) {
    // Records of another generation would be changed in the middle of other fields.
    std::int64_t size = fs_.Size(current_);
    if (size < 0) return Failed();
    sizeAsOpened_ = size;
    if (std::optional<bbs::UserFileMisfit> misfit = codec_.CheckFileFit(static_cast<std::uint64_t>(size)))
      return Misfit(*misfit, fs_.HostPath(Name("USERS.BBS")));
    return std::nullopt;
  }
  return platform::Ending::Report(platform::EndingName::kNoUsersFile,
                                  platform::NotOpenedText(fs_, Name("USERS.BBS")));
}

platform::Stop UserFiles::CheckDiskSpace(std::string_view bbsDirectory) {
  std::int64_t required = 2 * sizeAsOpened_ + 16384;
  std::int64_t available = fs_.FreeSpace(bbsDirectory);
  if (required <= available) return std::nullopt;
  return NoRoom(required, available, "a new USERS.BBS (twice its size and 16384 bytes)",
                fs_.MountPointOf(bbsDirectory), fs_.HostPath(bbsDirectory));
}

platform::Stop UserFiles::CreateNew() {
  const std::string fresh = Name("USERS.$$$");
  // The entry itself goes, never what a link in its place points at; the new file is
  // then made where no entry stands.
  if (!fs_.Delete(fresh) && !fs_.LastError().Is(platform::ErrorKind::kNotFound)) return Failed();
  fresh_ = fs_.CreateExclusive(fresh);
  if (fresh_ == platform::kNoFile) return Failed();
  // It takes the place of USERS.BBS, so it takes its owner, group and mode too.
  if (!fs_.CopyOwnerAndMode(current_, fresh_)) {
    platform::Ending failed = Failed();
    Close(fresh_);
    fs_.Delete(fresh);
    if (!failed.error.Is(platform::ErrorKind::kGroupNotKept)) return failed;
    // The nodes reach USERS.BBS through its group: a new one in another group could
    // shut them out of it the next morning.
    std::string line = fs_.HostPath(Name("USERS.BBS")) + " belongs to " + failed.error.ownership;
    const std::string runsAs = fs_.RunsAs();
    line += ", and the night" + (runsAs.empty() ? std::string() : ", run as " + runsAs + ",") +
            " cannot give a new USERS.BBS that group; nothing was changed";
    return platform::Ending::Report(platform::EndingName::kGroupNotKept, line);
  }
  // Its room is taken now, before any notice is posted: a disk that cannot hold it ends
  // the night here, not halfway through the pass with every notice already sent.
  if (fs_.Reserve(fresh_, sizeAsOpened_)) return std::nullopt;
  if (!fs_.LastError().Is(platform::ErrorKind::kNoSpace)) return Failed();
  const platform::DiskSpace space = fs_.SpaceOf(fresh_).value_or(platform::DiskSpace{});
  return NoRoom(sizeAsOpened_, space.freeBytes, fs_.HostPath(fresh), space.mountPoint,
                fs_.HostPath(msgBasePath_));
}

platform::Result<std::size_t> UserFiles::Read(std::span<std::uint8_t> into) {
  long got = fs_.Read(current_, into);
  if (got < 0) return Failed();
  return static_cast<std::size_t>(got);
}

platform::Stop UserFiles::Write(std::span<const std::uint8_t> bytes) {
  if (discardNew_) return std::nullopt;
  if (fs_.Write(fresh_, bytes) < 0) return Failed();
  // The disk gets to work on each block while the pass goes on, so the sync before the
  // swap waits for little more than the last one.
  fs_.StartWriteback(fresh_);
  return std::nullopt;
}

platform::Stop UserFiles::CloseCurrent() {
  if (current_ == platform::kNoFile) return std::nullopt;
  return Close(current_);
}

platform::Stop UserFiles::Discard() {
  if (platform::Stop stop = Close(current_)) return stop;
  if (fresh_ != platform::kNoFile)
    if (platform::Stop stop = Close(fresh_)) return stop;
  if (!fs_.Delete(Name("USERS.$$$"))) return Failed();
  return std::nullopt;
}

platform::Stop UserFiles::CloseCurrentAndSyncNew() {
  if (platform::Stop stop = Close(current_)) return stop;
  return SyncNew();
}

platform::Stop UserFiles::SyncNew() {
  // The new file must be on the disk before it can take the old one's place.
  if (!fs_.Sync(fresh_)) return Failed();
  return std::nullopt;
}

platform::Stop UserFiles::CloseNew() {
  if (fresh_ == platform::kNoFile) return std::nullopt;
  return Close(fresh_);
}

platform::Ending UserFiles::NotApplied() {
  if (fresh_ != platform::kNoFile) Close(fresh_);  // the ending is 16 whatever the close says
  fs_.Delete(Name("USERS.$$$"));
  const std::string host = fs_.HostPath(Name("USERS.BBS"));
  return platform::Ending::Report(platform::EndingName::kChangedMeanwhile,
                                  host + " was changed by another program during the night; the night was not applied");
}

platform::Result<std::size_t> UserFiles::MergeOtherChanges(RecordsAsRead& seen, const bbs::UsersOnline& online,
                                                          const OtherChanges& changes) {
  const std::size_t recordSize = codec_.RecordSize();
  const std::size_t blockRecords = kUserFileBlockBytes / recordSize;
  platform::File now = fs_.OpenForReading(Name("USERS.BBS"));
  if (now == platform::kNoFile) return Failed();
  std::size_t written = 0;
  platform::Stop stop;
  std::int64_t size = fs_.Size(now);
  if (size < 0) stop = Failed();
  else if (size < seen.Bytes()) stop = NotApplied();
  std::vector<std::uint8_t> block(stop ? 0 : blockRecords * recordSize);
  const std::int64_t wholeBytes = static_cast<std::int64_t>(seen.Count() * recordSize);
  bbs::UserRecord other;  // one buffer for every record merged
  for (std::int64_t at = 0; !stop && at < wholeBytes; at += static_cast<std::int64_t>(block.size())) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(block.size(), wholeBytes - at));
    long got = fs_.ReadAt(now, at, std::span(block).first(want));
    if (got < 0) stop = Failed();
    else if (static_cast<std::size_t>(got) != want) stop = NotApplied();  // cut short meanwhile
    for (std::size_t off = 0; !stop && off < want; off += recordSize) {
      std::span<const std::uint8_t> record = std::span(block).subspan(off, recordSize);
      std::size_t k = static_cast<std::size_t>(at) / recordSize + off / recordSize;
      const bool same = seen.Same(k, record);
      // A caller who came online meanwhile: the node writes the record back at logoff
      // and would undo tonight's changes, so it goes in as it stands, as the pass read
      // it or as the node wrote it.
      const bbs::CallerOnline* caller = nullptr;
      std::string name;
      if (!online.callers.empty() && seen.ChangedTonight(k)) {
        name = bbs::GetShortString(record, 0, bbs::kUserNameRoom);
        caller = bbs::FindCallerOnline(online, name);
      }
      if (same && !caller) continue;
      ++written;
      if (caller) seen.GiveUpTonight(k);
      std::span<const std::uint8_t> put = record;
      if (!same) {
        codec_.DecodeInto(record, other);
        seen.Merge(k, other);
        put = other.raw;
      }
      if (!OpenNewAgain() ||
          fs_.WriteAt(fresh_, static_cast<std::int64_t>(k * recordSize), put) != static_cast<long>(recordSize))
        stop = Failed();
      if (!stop && !same) stop = changes.merged(static_cast<std::int32_t>(k), other.name);
      if (!stop && caller)
        stop = changes.leftOnline(static_cast<std::int32_t>(k), name, caller->node);
      if (!stop && !same) seen.Rebase(k, record);
    }
  }
  // The piece after the last record read, and records added at the end, as they stand.
  if (!stop) {
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - wholeBytes));
    long got = fs_.ReadAt(now, wholeBytes, tail);
    if (got < 0) stop = Failed();
    else if (static_cast<std::size_t>(got) != tail.size()) stop = NotApplied();
    else if (!seen.SameTail(tail)) {
      ++written;
      if (!OpenNewAgain() || fs_.WriteAt(fresh_, wholeBytes, tail) != static_cast<long>(tail.size()) ||
          !fs_.Truncate(fresh_, size))
        stop = Failed();
      else
        seen.RebaseTail(tail);
    }
  }
  if (!fs_.Close(now) && !stop) stop = Failed();
  if (stop) return *stop;
  return written;
}

platform::Stop UserFiles::CheckSwap() {
  platform::File oldFile = fs_.Open(Name("USERS.OLD"));
  if (oldFile != platform::kNoFile) return fs_.Close(oldFile) ? platform::Stop() : Failed();
  if (fs_.LastError().Is(platform::ErrorKind::kNotFound)) return std::nullopt;
  // The swap would leave this one in place and then fail to give USERS.BBS that name.
  return platform::Ending::Failure(platform::ErrorOf(platform::ErrorKind::kExists, "linking", fs_.LastError().path));
}

// Where the file system has no hard links, USERS.OLD is a copy of USERS.BBS, on the
// disk before USERS.BBS is replaced; a copy cut short is removed.
platform::Stop UserFiles::CopyToOld(const std::string& current, const std::string& old) {
  platform::File from = fs_.OpenForReading(current);
  if (from == platform::kNoFile) return Failed();
  platform::File to = fs_.CreateExclusive(old);
  platform::Stop failed;
  if (to == platform::kNoFile) failed = Failed();
  std::vector<std::uint8_t> buffer(to == platform::kNoFile ? 0 : 64 * 1024);
  while (!failed) {
    long got = fs_.Read(from, buffer);
    if (got < 0) failed = Failed();
    if (got <= 0) break;
    if (fs_.Write(to, std::span(buffer).first(static_cast<std::size_t>(got))) < 0) failed = Failed();
  }
  if (!failed && !fs_.Sync(to)) failed = Failed();
  if (to != platform::kNoFile && !fs_.Close(to) && !failed) failed = Failed();
  if (!fs_.Close(from) && !failed) failed = Failed();
  if (failed && to != platform::kNoFile) fs_.Delete(old);
  return failed;
}

bool UserFiles::OpenNewAgain() {
  if (fresh_ == platform::kNoFile) fresh_ = fs_.Reopen(Name("USERS.$$$"));
  return fresh_ != platform::kNoFile;
}

platform::Stop UserFiles::KeepOld() {
  const std::string current = Name("USERS.BBS");
  const std::string old = Name("USERS.OLD");
  // Only a USERS.OLD that opens for reading and writing is deleted; a read-only one
  // stays and the link then fails.
  platform::File oldFile = fs_.Open(old);
  if (oldFile != platform::kNoFile) {
    if (!fs_.Close(oldFile)) return Failed();
    if (!fs_.Delete(old)) return Failed();
  }
  if (!fs_.Link(current, old)) {
    if (!fs_.LastError().Is(platform::ErrorKind::kNoLinks)) return Failed();
    if (platform::Stop stop = CopyToOld(current, old)) return stop;
  }
  return std::nullopt;
}

platform::Stop UserFiles::PrepareSwap() {
  if (!fs_.PrepareRenameReplacing(Name("USERS.$$$"), Name("USERS.BBS"))) return Failed();
  return std::nullopt;
}

platform::Stop UserFiles::SwapIn() {
  const std::string current = Name("USERS.BBS");
  if (!fs_.RenameReplacing(Name("USERS.$$$"), current)) return Failed();
  replaced_ = true;
  if (!fs_.SyncDirectoryOf(current)) return Failed();
  return std::nullopt;
}

}  // namespace accounting
