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
    : fs_(fs), msgBasePath_(std::move(msgBasePath)), codec_(codec), current_(fs), fresh_(fs) {}

UserFiles::~UserFiles() = default;

platform::Stop UserFiles::Open() {
  platform::Result<platform::OpenFile> opened = platform::OpenForUpdate(fs_, Name("USERS.BBS"));
  if (!opened.Ok())
    return platform::Ending::Report(platform::EndingName::kNoUsersFile,
                                    platform::NotOpenedText(fs_, opened.TheEnding().error, Name("USERS.BBS")));
  current_ = std::move(opened.Value());
  // Records of another generation would be changed in the middle of other fields.
  platform::Result<std::int64_t> size = current_.Size();
  if (!size.Ok()) return size.TheEnding();
  sizeAsOpened_ = size.Value();
  if (std::optional<bbs::UserFileMisfit> misfit = codec_.CheckFileFit(static_cast<std::uint64_t>(sizeAsOpened_)))
    return Misfit(*misfit, fs_.HostPath(Name("USERS.BBS")));
  return std::nullopt;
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
  if (platform::Stop stop = platform::Checked(fs_, fs_.Delete(fresh)))
    if (!stop->error.Is(platform::ErrorKind::kNotFound)) return stop;
  platform::Result<platform::OpenFile> created = platform::CreateNewFile(fs_, fresh);
  if (!created.Ok()) return created.TheEnding();
  fresh_ = std::move(created.Value());
  // It takes the place of USERS.BBS, so it takes its owner, group and mode too.
  if (platform::Stop taken = fresh_.TakeOwnerAndModeOf(current_)) {
    platform::Ending failed = *taken;
    fresh_.Close();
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
  platform::Stop reserved = fresh_.Reserve(sizeAsOpened_);
  if (!reserved) return std::nullopt;
  if (!reserved->error.Is(platform::ErrorKind::kNoSpace)) return reserved;
  const platform::DiskSpace space = fresh_.Space().value_or(platform::DiskSpace{});
  return NoRoom(sizeAsOpened_, space.freeBytes, fs_.HostPath(fresh), space.mountPoint,
                fs_.HostPath(msgBasePath_));
}

platform::Result<std::size_t> UserFiles::Read(std::span<std::uint8_t> into) { return current_.Read(into); }

platform::Stop UserFiles::Write(std::span<const std::uint8_t> bytes) {
  if (discardNew_) return std::nullopt;
  if (platform::Stop stop = fresh_.Write(bytes)) return stop;
  // The disk gets to work on each block while the pass goes on, so the sync before the
  // swap waits for little more than the last one.
  fresh_.StartWriteback();
  return std::nullopt;
}

platform::Stop UserFiles::CloseCurrent() { return current_.Close(); }

platform::Stop UserFiles::Discard() {
  if (platform::Stop stop = current_.Close()) return stop;
  if (platform::Stop stop = fresh_.Close()) return stop;
  return platform::Checked(fs_, fs_.Delete(Name("USERS.$$$")));
}

platform::Stop UserFiles::CloseCurrentAndSyncNew() {
  if (platform::Stop stop = current_.Close()) return stop;
  return SyncNew();
}

// The new file must be on the disk before it can take the old one's place.
platform::Stop UserFiles::SyncNew() { return fresh_.Sync(); }

platform::Stop UserFiles::CloseNew() { return fresh_.Close(); }

platform::Ending UserFiles::NotApplied() {
  fresh_.Close();  // the ending is 16 whatever the close says
  fs_.Delete(Name("USERS.$$$"));
  const std::string host = fs_.HostPath(Name("USERS.BBS"));
  return platform::Ending::Report(platform::EndingName::kChangedMeanwhile,
                                  host + " was changed by another program during the night; the night was not applied");
}

platform::Result<std::size_t> UserFiles::MergeOtherChanges(RecordsAsRead& seen, const bbs::UsersOnline& online,
                                                          const OtherChanges& changes) {
  platform::Result<platform::OpenFile> opened = platform::OpenToRead(fs_, Name("USERS.BBS"));
  if (!opened.Ok()) return opened.TheEnding();
  platform::Result<std::size_t> merged = MergeFrom(opened.Value(), seen, online, changes);
  // Closed after what the merge met (16 removes USERS.$$$ first), its failure kept only
  // when nothing came before it.
  platform::Stop closed = opened.Value().Close();
  if (merged.Ok() && closed) return *closed;
  return merged;
}

platform::Result<std::size_t> UserFiles::MergeFrom(platform::OpenFile& now, RecordsAsRead& seen,
                                                  const bbs::UsersOnline& online, const OtherChanges& changes) {
  const std::size_t recordSize = codec_.RecordSize();
  const std::size_t blockRecords = kUserFileBlockBytes / recordSize;
  std::size_t written = 0;
  platform::Result<std::int64_t> measured = now.Size();
  if (!measured.Ok()) return measured.TheEnding();
  const std::int64_t size = measured.Value();
  if (size < seen.Bytes()) return NotApplied();
  std::vector<std::uint8_t> block(blockRecords * recordSize);
  const std::int64_t wholeBytes = static_cast<std::int64_t>(seen.Count() * recordSize);
  bbs::UserRecord other;  // one buffer for every record merged
  for (std::int64_t at = 0; at < wholeBytes; at += static_cast<std::int64_t>(block.size())) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(block.size(), wholeBytes - at));
    platform::Result<std::size_t> got = now.ReadAt(at, std::span(block).first(want));
    if (!got.Ok()) return got.TheEnding();
    if (got.Value() != want) return NotApplied();  // cut short meanwhile
    for (std::size_t off = 0; off < want; off += recordSize) {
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
      if (platform::Stop stop = OpenNewAgain()) return *stop;
      if (platform::Stop stop = fresh_.WriteAt(static_cast<std::int64_t>(k * recordSize), put)) return *stop;
      if (!same)
        if (platform::Stop stop = changes.merged(static_cast<std::int32_t>(k), other.name)) return *stop;
      if (caller)
        if (platform::Stop stop = changes.leftOnline(static_cast<std::int32_t>(k), name, caller->node)) return *stop;
      if (!same) seen.Rebase(k, record);
    }
  }
  // The piece after the last record read, and records added at the end, as they stand.
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - wholeBytes));
  platform::Result<std::size_t> got = now.ReadAt(wholeBytes, tail);
  if (!got.Ok()) return got.TheEnding();
  if (got.Value() != tail.size()) return NotApplied();
  if (!seen.SameTail(tail)) {
    ++written;
    if (platform::Stop stop = OpenNewAgain()) return *stop;
    if (platform::Stop stop = fresh_.WriteAt(wholeBytes, tail)) return *stop;
    if (platform::Stop stop = fresh_.Truncate(size)) return *stop;
    seen.RebaseTail(tail);
  }
  return written;
}

platform::Stop UserFiles::CheckSwap() {
  platform::Result<platform::OpenFile> oldFile = platform::OpenForUpdate(fs_, Name("USERS.OLD"));
  if (oldFile.Ok()) return oldFile.Value().Close();
  const platform::Error& error = oldFile.TheEnding().error;
  if (error.Is(platform::ErrorKind::kNotFound)) return std::nullopt;
  // The swap would leave this one in place and then fail to give USERS.BBS that name.
  return platform::Ending::Failure(platform::ErrorOf(platform::ErrorKind::kExists, "linking", error.path));
}

namespace {

// All of `from` into `to`, on the disk.
platform::Stop CopyAll(platform::OpenFile& from, platform::OpenFile& to) {
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    platform::Result<std::size_t> got = from.Read(buffer);
    if (!got.Ok()) return got.TheEnding();
    if (got.Value() == 0) return to.Sync();
    if (platform::Stop stop = to.Write(std::span(buffer).first(got.Value()))) return stop;
  }
}

}  // namespace

// Where the file system has no hard links, USERS.OLD is a copy of USERS.BBS, on the
// disk before USERS.BBS is replaced; a copy cut short is removed.
platform::Stop UserFiles::CopyToOld(const std::string& current, const std::string& old) {
  platform::Result<platform::OpenFile> from = platform::OpenToRead(fs_, current);
  if (!from.Ok()) return from.TheEnding();
  platform::Result<platform::OpenFile> to = platform::CreateNewFile(fs_, old);
  if (!to.Ok()) {
    from.Value().Close();
    return to.TheEnding();
  }
  platform::Stop failed = CopyAll(from.Value(), to.Value());
  // Both closed, the copy first, before a copy cut short is removed.
  platform::Stop closed = to.Value().Close();
  if (!failed) failed = closed;
  closed = from.Value().Close();
  if (!failed) failed = closed;
  if (failed) fs_.Delete(old);
  return failed;
}

platform::Stop UserFiles::OpenNewAgain() {
  if (fresh_.IsOpen()) return std::nullopt;
  platform::Result<platform::OpenFile> reopened = platform::ReopenFile(fs_, Name("USERS.$$$"));
  if (!reopened.Ok()) return reopened.TheEnding();
  fresh_ = std::move(reopened.Value());
  return std::nullopt;
}

platform::Stop UserFiles::KeepOld() {
  const std::string current = Name("USERS.BBS");
  const std::string old = Name("USERS.OLD");
  // Only a USERS.OLD that opens for reading and writing is deleted; a read-only one
  // stays and the link then fails.
  platform::Result<platform::OpenFile> oldFile = platform::OpenForUpdate(fs_, old);
  if (oldFile.Ok()) {
    if (platform::Stop stop = oldFile.Value().Close()) return stop;
    if (platform::Stop stop = platform::Checked(fs_, fs_.Delete(old))) return stop;
  }
  if (platform::Stop linked = platform::Checked(fs_, fs_.Link(current, old))) {
    if (!linked->error.Is(platform::ErrorKind::kNoLinks)) return linked;
    return CopyToOld(current, old);
  }
  return std::nullopt;
}

platform::Stop UserFiles::PrepareSwap() {
  return platform::Checked(fs_, fs_.PrepareRenameReplacing(Name("USERS.$$$"), Name("USERS.BBS")));
}

platform::Stop UserFiles::SwapIn() {
  const std::string current = Name("USERS.BBS");
  if (platform::Stop stop = platform::Checked(fs_, fs_.RenameReplacing(Name("USERS.$$$"), current))) return stop;
  replaced_ = true;
  return platform::Checked(fs_, fs_.SyncDirectoryOf(current));
}

}  // namespace accounting
