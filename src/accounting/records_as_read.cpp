#include "accounting/records_as_read.h"

#include <algorithm>
#include <cstring>

namespace accounting {

std::uint32_t RecordHash(std::span<const std::uint8_t> bytes) {
  // A multilinear sum: each eight-byte word times its own odd constant, so a change to
  // any one word always changes the sum, and the multiplies do not wait on one another
  // (a record costs a few dozen cycles). A final mix spreads the bits. The hash never
  // leaves the process, so the host's own byte order will do.
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ bytes.size();
  std::uint64_t k = 0xBF58476D1CE4E5B9ULL;  // odd, and stays odd in even steps
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    h += word * k;
    k += 0x94D049BB133111EAULL;
  }
  if (at < bytes.size()) {
    // The bytes past the last whole word: the last eight bytes, overlapping the word
    // before, in one load (a record is longer than a word).
    std::uint64_t rest = 0;
    if (bytes.size() >= 8) {
      std::memcpy(&rest, bytes.data() + bytes.size() - 8, sizeof rest);
    } else {
      for (std::size_t i = bytes.size(); i > at; --i) rest = (rest << 8) | bytes[i - 1];
    }
    h += rest * k;
  }
  h ^= h >> 31;
  h *= 0x94D049BB133111EBULL;
  h ^= h >> 29;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void RecordsAsRead::Reserve(std::size_t records) {
  hashes_.reserve(records);
  notes_.reserve(records);
}

RecordsAsRead::RecordsAsRead(const AccountOptions& options, std::size_t recordSize)
    : recordSize_(recordSize), flagBits_{options.enabledFlag, options.warningFlag, options.lowerFlag} {}

// The enabled, warning and lowered flags as three bits.
std::uint8_t RecordsAsRead::FlagBits(const std::array<std::uint8_t, bbs::kUserFlagGroups>& flags) const {
  std::uint8_t bits = 0;
  for (std::size_t i = 0; i < flagBits_.size(); ++i)
    if (flagBits_[i].IsRaisedIn(flags)) bits = static_cast<std::uint8_t>(bits | (1u << i));
  return bits;
}

void RecordsAsRead::SetFlagBits(std::array<std::uint8_t, bbs::kUserFlagGroups>& flags, std::uint8_t bits) const {
  // A flag not in use is left alone.
  for (std::size_t i = 0; i < flagBits_.size(); ++i) {
    if ((bits >> i) & 1) flagBits_[i].RaiseIn(flags);
    else flagBits_[i].LowerIn(flags);
  }
}

void RecordsAsRead::Note(std::span<const std::uint8_t> asRead, std::int32_t readSecurity,
                         const std::array<std::uint8_t, bbs::kUserFlagGroups>& readFlags,
                         const bbs::UserRecord& tonight, bool debited) {
  std::uint8_t note = static_cast<std::uint8_t>((FlagBits(readFlags) << kReadFlagsShift) |
                                                (FlagBits(tonight.flags) << kTonightFlagsShift));
  if (debited) note |= kDebited;
  if (tonight.security != readSecurity) {
    note |= kLevelChanged;
    levels_.push_back({static_cast<std::uint32_t>(hashes_.size()), readSecurity, tonight.security});
  }
  hashes_.push_back(RecordHash(asRead));
  notes_.push_back(note);
}

void RecordsAsRead::RebaseTail(std::span<const std::uint8_t> tail) {
  tailSize_ = static_cast<std::int64_t>(tail.size());
  tailHash_ = RecordHash(tail);
}

bool RecordsAsRead::ChangedTonight(std::size_t k) const {
  const std::uint8_t note = notes_[k];
  const std::uint8_t read = (note >> kReadFlagsShift) & 7, tonight = (note >> kTonightFlagsShift) & 7;
  return (note & (kDebited | kLevelChanged)) != 0 || read != tonight;
}

void RecordsAsRead::GiveUpTonight(std::size_t k) {
  const std::uint8_t read = (notes_[k] >> kReadFlagsShift) & 7;
  notes_[k] = static_cast<std::uint8_t>((read << kReadFlagsShift) | (read << kTonightFlagsShift));
}

void RecordsAsRead::Merge(std::size_t k, bbs::UserRecord& other) const {
  const std::uint8_t note = notes_[k];
  if ((note & kDebited) && other.credit > 0) --other.credit;
  if (note & kLevelChanged) {
    auto it = std::lower_bound(levels_.begin(), levels_.end(), k,
                               [](const LevelChange& c, std::size_t at) { return c.record < at; });
    if (it != levels_.end() && it->record == k && other.security == it->read) other.security = it->tonight;
  }
  const std::uint8_t read = (note >> kReadFlagsShift) & 7, tonight = (note >> kTonightFlagsShift) & 7;
  const std::uint8_t theirs = FlagBits(other.flags);
  // Each bit the other program left as read takes tonight's value.
  const std::uint8_t untouched = static_cast<std::uint8_t>(~(theirs ^ read) & 7);
  SetFlagBits(other.flags, static_cast<std::uint8_t>((theirs & ~untouched) | (tonight & untouched)));
  bbs::StoreChangedFields(other);
}

}  // namespace accounting
