// What the pass read of each record, kept small (five bytes a record) so that the
// night's memory stays nearly flat, for finding and merging the records another program
// changed in USERS.BBS while the night ran.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "accounting/options.h"
#include "bbs/user_record.h"

namespace accounting {

// A hash of a record's bytes (or of the piece after the last whole record).
std::uint32_t RecordHash(std::span<const std::uint8_t> bytes);

class RecordsAsRead {
 public:
  // Notes on records of recordSize bytes (the codec's).
  RecordsAsRead(const AccountOptions& options, std::size_t recordSize);

  // Room for this many records, so the notes never grow past what the file needs.
  void Reserve(std::size_t records);
  // Notes the next whole record: its bytes and level and flags as read, the record as
  // tonight's rules left it, and whether they took a day's credit from it.
  void Note(std::span<const std::uint8_t> asRead, std::int32_t readSecurity,
            const std::array<std::uint8_t, bbs::kUserFlagGroups>& readFlags, const bbs::UserRecord& tonight,
            bool debited);

  // Whole records read, and the bytes of the file as read.
  std::size_t Count() const { return hashes_.size(); }
  std::int64_t Bytes() const { return static_cast<std::int64_t>(Count() * recordSize_) + tailSize_; }

  // True when the record's bytes are the ones the night compares with (as read, or as
  // another program last left them).
  bool Same(std::size_t k, std::span<const std::uint8_t> record) const { return RecordHash(record) == hashes_[k]; }
  bool SameTail(std::span<const std::uint8_t> tail) const {
    // No piece after the last record, as the pass found none, needs no hash.
    if (static_cast<std::int64_t>(tail.size()) != tailSize_) return false;
    return tail.empty() || RecordHash(tail) == tailHash_;
  }
  // Another program's record with tonight's changes on top: the debit taken from its
  // credit where that is above 0; the level and each accounting flag tonight's value
  // where it left them as the pass read them, its own where it changed them too.
  void Merge(std::size_t k, bbs::UserRecord& other) const;
  // True when tonight's rules changed the record: a debit, its level or a flag.
  bool ChangedTonight(std::size_t k) const;
  // Tonight's changes to the record are given up (its caller came online): from now on
  // it is carried as it stands in USERS.BBS.
  void GiveUpTonight(std::size_t k);
  // What another program left becomes what the next comparison goes by.
  void Rebase(std::size_t k, std::span<const std::uint8_t> record) { hashes_[k] = RecordHash(record); }
  void RebaseTail(std::span<const std::uint8_t> tail);

 private:
  // The bits of one record's note.
  static constexpr std::uint8_t kDebited = 0x01, kLevelChanged = 0x80;
  static constexpr int kReadFlagsShift = 1, kTonightFlagsShift = 4;

  std::uint8_t FlagBits(const std::array<std::uint8_t, bbs::kUserFlagGroups>& flags) const;
  void SetFlagBits(std::array<std::uint8_t, bbs::kUserFlagGroups>& flags, std::uint8_t bits) const;

  std::size_t recordSize_;
  // The /E, /W and /L flags.
  std::array<FlagRef, 3> flagBits_;
  std::vector<std::uint32_t> hashes_;
  std::vector<std::uint8_t> notes_;
  // The records whose level tonight changed: index, level as read, tonight's level.
  struct LevelChange {
    std::uint32_t record;
    std::int32_t read, tonight;
  };
  std::vector<LevelChange> levels_;
  std::int64_t tailSize_ = 0;
  std::uint32_t tailHash_ = 0;
};

}  // namespace accounting
