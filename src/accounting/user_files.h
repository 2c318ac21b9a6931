// The user files of the night: USERS.BBS as read, USERS.$$$ as written, and the swap
// that keeps the old file as USERS.OLD.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "accounting/records_as_read.h"
#include "bbs/user_record.h"
#include "bbs/users_online.h"
#include "platform/ending.h"
#include "platform/open_file.h"
#include "platform/platform.h"

namespace accounting {

// How much of a user file is read or written at a time: about 256 KiB, so a file of any
// length costs a fixed amount of memory and few system calls (1659 records of 158 bytes,
// 257 of 1016).
inline constexpr std::size_t kUserFileBlockBytes = 1659 * bbs::kRa1UserRecordSize;

class UserFiles {
 public:
  // The files in msgBasePath, whose records the codec reads and writes.
  UserFiles(platform::Files& fs, std::string msgBasePath, const bbs::UserCodec& codec);
  ~UserFiles();
  UserFiles(const UserFiles&) = delete;
  UserFiles& operator=(const UserFiles&) = delete;

  // msgBasePath + the file name ("USERS.BBS", "USERS.$$$", "USERS.OLD").
  std::string Name(std::string_view fileName) const { return msgBasePath_ + std::string(fileName); }

  const bbs::UserCodec& Codec() const { return codec_; }

  // Opens USERS.BBS; the report for 3, or for 15 when its size does not fit the records
  // of the codec's generation (the file is then closed by the report's closing).
  platform::Stop Open();
  // Needs 2 x size of USERS.BBS + 16384 free bytes where the BBS lives; the report for 4.
  platform::Stop CheckDiskSpace(std::string_view bbsDirectory);
  // The size of USERS.BBS as the disk-space check measured it.
  std::int64_t SizeAsOpened() const { return sizeAsOpened_; }
  // Creates USERS.$$$ afresh (a left-over one, or a link in its place, removed first)
  // with the owner, group and mode of USERS.BBS (the report for 18, USERS.$$$ removed,
  // when the group cannot be kept), and reserves on the disk the size of USERS.BBS for
  // it: the report for 4 when the disk cannot hold it, USERS.$$$ left open for the
  // report's closing to remove.
  platform::Stop CreateNew();
  // True while USERS.$$$ made tonight is open.
  bool HasNew() const { return fresh_.IsOpen(); }
  // Reads on from USERS.BBS: the count read, 0 at the end; an ending on failure.
  platform::Result<std::size_t> Read(std::span<std::uint8_t> into);
  // Writes the bytes to USERS.$$$, all of them or an ending; nothing after DiscardNew.
  platform::Stop Write(std::span<const std::uint8_t> bytes);
  // From now on the new records go nowhere: a preview runs the pass without USERS.$$$.
  void DiscardNew() { discardNew_ = true; }

  // Closes USERS.BBS (the closing of a report).
  platform::Stop CloseCurrent();
  // Closes both files and deletes USERS.$$$ (the abort, and a disk without its room).
  platform::Stop Discard();
  // Closes USERS.BBS, then syncs USERS.$$$, which stays open for the merge.
  platform::Stop CloseCurrentAndSyncNew();
  // Reads USERS.BBS again by name and merges into USERS.$$$ (opened again when it was
  // closed) each record another program changed since the pass (or since the last
  // round) read it, telling `changes.merged` its number and name; records added at the
  // end are carried as they are. A record tonight changed whose caller is in `online`
  // (came online during the night) is put back as it stands in USERS.BBS, tonight's
  // changes given up, and told to `changes.leftOnline`. The count of records written
  // into USERS.$$$ (0: none), or an ending: 16 when USERS.BBS got shorter.
  struct OtherChanges {
    std::function<platform::Stop(std::int32_t userNumber, std::string_view name)> merged;
    std::function<platform::Stop(std::int32_t userNumber, std::string_view name, int node)> leftOnline;
  };
  platform::Result<std::size_t> MergeOtherChanges(RecordsAsRead& seen, const bbs::UsersOnline& online,
                                                  const OtherChanges& changes);
  // Syncs USERS.$$$ (after a merge).
  platform::Stop SyncNew();
  // Closes USERS.$$$ when it is open, ready for the swap.
  platform::Stop CloseNew();
  // The report for 16, USERS.$$$ closed and removed: another program changed USERS.BBS
  // in a way the night cannot merge.
  platform::Ending NotApplied();
  // Finds out before the night's work whether the swap can keep USERS.OLD: one that
  // stands and cannot be removed ends the night as the swap would (error 17).
  platform::Stop CheckSwap();
  // The swap, in three steps, so that the last comparison with USERS.BBS can stand
  // right before the rename. KeepOld keeps USERS.BBS as USERS.OLD (a second name of it,
  // or a synced copy where the file system has no hard links); PrepareSwap finds the
  // names of the rename (an error when the spelling on disk cannot be learnt); SwapIn
  // renames USERS.$$$ over USERS.BBS, so that USERS.BBS stands, old or new, at every
  // instant, and then makes the directory entry durable.
  platform::Stop KeepOld();
  platform::Stop PrepareSwap();
  platform::Stop SwapIn();
  // True once USERS.$$$ has taken the place of USERS.BBS.
  bool Replaced() const { return replaced_; }

 private:
  platform::Stop CopyToOld(const std::string& current, const std::string& old);
  // The merge's reads and writes, on USERS.BBS opened by MergeOtherChanges, which closes it.
  platform::Result<std::size_t> MergeFrom(platform::OpenFile& now, RecordsAsRead& seen,
                                          const bbs::UsersOnline& online, const OtherChanges& changes);
  // USERS.$$$ open for writing, opened again (never through a link) when it was closed.
  platform::Stop OpenNewAgain();

  platform::Files& fs_;
  std::string msgBasePath_;
  const bbs::UserCodec& codec_;
  platform::OpenFile current_;
  platform::OpenFile fresh_;
  bool replaced_ = false;
  bool discardNew_ = false;
  std::int64_t sizeAsOpened_ = 0;
};

}  // namespace accounting
