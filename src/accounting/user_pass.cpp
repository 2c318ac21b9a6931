#include "accounting/user_pass.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace accounting {

namespace {

constexpr int kCtrlC = 3;
constexpr int kEsc = 27;

// The pass reads a block of whole records, handles them one by one in the block and
// writes the block back out to USERS.$$$.
struct PassBlock {
  explicit PassBlock(std::size_t recordSize)
      : recordSize(recordSize), bytes(kUserFileBlockBytes / recordSize * recordSize) {}
  std::size_t recordSize;
  std::vector<std::uint8_t> bytes;
  std::size_t filled = 0;  // bytes read into the block
  std::size_t handled = 0;  // bytes handled and ready to be written
  bool endOfFile = false;
};

// Fills the block as far as the file goes; a read yielding nothing is the end.
platform::Stop FillBlock(UserFiles& files, PassBlock& b) {
  b.filled = b.handled = 0;
  while (b.filled < b.bytes.size()) {
    platform::Result<std::size_t> got = files.Read(std::span(b.bytes).subspan(b.filled));
    if (!got.Ok()) return got.TheEnding();
    if (got.Value() == 0) {
      b.endOfFile = true;
      break;
    }
    b.filled += got.Value();
  }
  return std::nullopt;
}

// Writes the handled part of the block; anything less than all of it ends the night
// before the swap.
platform::Stop WriteHandled(UserFiles& files, PassBlock& b) {
  if (b.handled == 0) return std::nullopt;
  if (platform::Stop stop = files.Write(std::span(b.bytes).first(b.handled))) return stop;
  b.handled = 0;
  return std::nullopt;
}

// The next piece of USERS.BBS, in the block: a whole record, a shorter final piece, or
// 0 at the end of the file.
platform::Result<std::size_t> NextPiece(UserFiles& files, PassBlock& b, std::uint8_t*& piece) {
  if (b.handled == b.filled) {
    if (b.endOfFile) return std::size_t{0};
    if (platform::Stop stop = WriteHandled(files, b)) return *stop;
    if (platform::Stop stop = FillBlock(files, b)) return *stop;
  }
  std::size_t n = std::min(b.recordSize, b.filled - b.handled);
  piece = b.bytes.data() + b.handled;
  return n;
}

// The sums are as wide as the codec says: 1.x sums wrap round in 32 bits as two's
// complement (a huge file shows a wrong figure, never undefined arithmetic).
void AddToTotals(RunTotals& totals, const bbs::UserRecord& r, const bbs::UserCodec& codec) {
  totals.totalDownloadKb = codec.AddToSum(totals.totalDownloadKb, r.downloadKb);
  totals.totalUploadKb = codec.AddToSum(totals.totalUploadKb, r.uploadKb);
  totals.totalDownloads = codec.AddToSum(totals.totalDownloads, r.downloads);
  totals.totalUploads = codec.AddToSum(totals.totalUploads, r.uploads);
}

struct Pass {
  const AccountOptions& options;
  RunTotals& totals;
  PassEffects& effects;
  platform::Controls& keys;
  RecordsAsRead& seen;
  const bbs::UserCodec& codec;
  const bbs::UsersOnline& online;
  bbs::UserRecord record;  // the one record buffer of the pass

  // One whole record: sums, rules, screen, key test; its bytes then go back in the block.
  platform::Stop HandleRecord(std::uint8_t* piece) {
    const bool screen = options.screenUpdates;
    const std::size_t size = codec.RecordSize();
    codec.DecodeInto(std::span<const std::uint8_t>(piece, size), record);
    AddToTotals(totals, record, codec);
    if (screen) {
      effects.ShowTotals(totals);
      if (platform::Stop stop = effects.Stopped()) return stop;
    }
    const std::int32_t recordNumber = totals.readsMade;  // 1 is the system operator's
    const std::int32_t readSecurity = record.security;
    const auto readFlags = record.flags;
    const bbs::CallerOnline* caller = online.callers.empty() ? nullptr : bbs::FindCallerOnline(online, record.name);
    bool actedOn = false;
    if (caller) {
      // Whatever the night changed would be undone when the node writes the record back.
      if (WouldActOn(record, recordNumber, options)) effects.LogLeftOnline(recordNumber - 1, record.name, caller->node);
    } else {
      actedOn = ApplyAccountRules(record, recordNumber, options, totals, effects);
    }
    if (platform::Stop stop = effects.Stopped()) return stop;
    if (actedOn && screen) {
      effects.ShowActedOn(record);
      if (platform::Stop stop = effects.Stopped()) return stop;
    }
    int key = keys.PollKey();
    if (key == kCtrlC || key == kEsc) return platform::Ending::Abort();
    effects.Handled(recordNumber, std::span<const std::uint8_t>(piece, size), record, caller, actedOn);
    seen.Note(std::span<const std::uint8_t>(piece, size), readSecurity, readFlags, record,
              actedOn && !options.mailShot);
    // The rules store what they change; a record they leave alone is already in place.
    if (actedOn) std::memcpy(piece, record.raw.data(), size);
    return std::nullopt;
  }
};

}  // namespace

platform::Stop RunUserPass(UserFiles& files, const AccountOptions& options, RunTotals& totals,
                           PassEffects& effects, platform::Controls& keys, RecordsAsRead& seen,
                           const bbs::UsersOnline& online) {
  const bool screen = options.screenUpdates;
  const bbs::UserCodec& codec = files.Codec();
  PassBlock block(codec.RecordSize());
  seen.Reserve(static_cast<std::size_t>(files.SizeAsOpened() / static_cast<std::int64_t>(codec.RecordSize())));
  Pass pass{options, totals, effects, keys, seen, codec, online, {}};
  for (;;) {
    std::uint8_t* piece = nullptr;
    platform::Result<std::size_t> next = NextPiece(files, block, piece);
    if (!next.Ok()) return next.TheEnding();
    std::size_t n = next.Value();
    if (n == 0) {
      ++totals.readsMade;
      if (screen) {
        effects.ShowTotals(totals);
        if (platform::Stop stop = effects.Stopped()) return stop;
      }
      break;
    }
    // A final piece too short to be a user is carried through as it is, never counted.
    if (n == codec.RecordSize()) {
      ++totals.readsMade;
      if (platform::Stop stop = pass.HandleRecord(piece)) return stop;
    } else {
      seen.RebaseTail(std::span<const std::uint8_t>(piece, n));
    }
    block.handled += n;
  }
  return WriteHandled(files, block);
}

}  // namespace accounting
