// The Hudson base writer. Every append goes after the last record of each file and takes
// highMsg + 1 as its number, under the lock the base's other writers take, with the base
// checked and BaseInfo read afresh, so that bases with gaps in their numbering and other
// writers of the base are safe.
#include "notices/message_base.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bbs/hudson_records.h"
#include "bbs/date_text.h"
#include "notices/base_lock.h"
#include "platform/host_text.h"
#include "platform/host_text.h"

namespace notices {

// The Hudson records, as the codecs name them.
using bbs::kBaseInfoSize;
using bbs::kMsgHeaderSize;
using bbs::kMsgIndexEntrySize;
using bbs::kMsgToIndexEntrySize;
using bbs::kTextBlockSize;
using bbs::kTextBlockRoom;
using bbs::kBoardCount;
using bbs::kAttrPrivate;
using bbs::kAttrLocal;
using bbs::BaseInfo;
using bbs::MsgHeader;
using bbs::MsgIndexEntry;
using bbs::MsgToIndexEntry;
using bbs::DecodeBaseInfo;
using bbs::EncodeBaseInfo;
using bbs::EncodeMsgHeader;
using bbs::EncodeMsgIndexEntry;
using bbs::EncodeMsgToIndexEntry;

namespace {

// Many readers take message numbers as signed, and the common tossers refuse higher ones.
constexpr std::uint32_t kHighestMsgNum = 32767;
// Block numbers are words.
constexpr std::uint64_t kTextBlockLimit = 65536;

constexpr std::uint8_t kNoticeAttr = kAttrPrivate | kAttrLocal;

// The bytes the other writers lock, one package 406 and the rest 407: both, so that
// each of them is kept out.
constexpr std::int64_t kLockOffset = 406;
constexpr std::int64_t kLockLength = 2;

// A writer kept waiting leaves this in the base directory to ask the holder to let go.
constexpr std::string_view kUnlockRequest = "MBUNLOCK.NOW";

// `where` is the host path of msginfo.bbs, for the line on standard error.
platform::Ending DamagedBase(const std::string& problem, const std::string& where) {
  platform::EndingFacts facts;
  facts.problem = problem;
  return platform::Ending::Report(platform::EndingName::kBaseDamaged,
                                  "the message base of " + where + " is damaged: " + problem, facts);
}

bool LacksSpace(const platform::Ending& ending) {
  return ending.kind == platform::Ending::Kind::kFailure &&
         ending.error.Is(platform::ErrorKind::kNoSpace);
}

std::vector<std::uint8_t> TextBlocks(std::span<const std::uint8_t> text) {
  std::size_t count = (text.size() + kTextBlockRoom - 1) / kTextBlockRoom;
  std::vector<std::uint8_t> bytes(count * kTextBlockSize, 0);
  for (std::size_t i = 0; i < count; ++i) {
    bbs::TextBlock block;
    std::span<const std::uint8_t> piece = text.subspan(i * kTextBlockRoom).first(
        std::min(kTextBlockRoom, text.size() - i * kTextBlockRoom));
    block.length = static_cast<std::uint8_t>(piece.size());
    std::copy(piece.begin(), piece.end(), block.text.begin());
    bbs::EncodeTextBlock(block, std::span(bytes).subspan(i * kTextBlockSize, kTextBlockSize));
  }
  return bytes;
}

MsgHeader NoticeHeader(const bbs::SystemConfig& c, platform::Clock& clock,
                       std::uint16_t number, std::uint16_t startBlock, std::uint16_t numBlocks,
                       std::string_view whoTo, std::string_view whoFrom, std::string_view subject,
                       std::uint8_t board) {
  MsgHeader h;
  h.msgNum = number;
  h.startBlock = startBlock;
  h.numBlocks = numBlocks;
  h.destNet = h.origNet = c.net;
  h.destNode = h.origNode = c.node;
  h.destZone = h.origZone = static_cast<std::uint8_t>(c.zone & 0xFF);
  h.msgAttr = kNoticeAttr;
  h.board = board;
  // One clock reading for both texts, so that a notice posted at midnight keeps its day.
  platform::DateTime now = clock.Now();
  h.postTime = bbs::TimeHHMM(now);
  h.postDate = bbs::DateMMDDYY(now);
  // The codec cuts each text to its room.
  h.whoTo = whoTo;
  h.whoFrom = whoFrom;
  h.subject = subject;
  return h;
}

}  // namespace

MessageBase::MessageBase(platform::Files& fs, platform::Clock& clock, platform::Controls& controls,
                         platform::Environment& env, const bbs::SystemConfig& config)
    : fs_(fs),
      clock_(clock),
      controls_(controls),
      env_(env),
      config_(config),
      files_{platform::OpenFile(fs), platform::OpenFile(fs), platform::OpenFile(fs), platform::OpenFile(fs),
             platform::OpenFile(fs)} {}

// Released in the order they were opened.
MessageBase::~MessageBase() {
  for (platform::OpenFile& file : files_) file.Close();
}

std::string MessageBase::DosName(BaseFile which) const { return DosName(kBaseFileNames[which]); }

std::string MessageBase::DosName(std::string_view fileName) const {
  return config_.msgBasePath + std::string(fileName);
}

platform::Stop MessageBase::WriteAt(BaseFile which, std::int64_t offset,
                                    std::span<const std::uint8_t> bytes) {
  return files_[which].WriteAt(offset, bytes);
}

platform::Stop MessageBase::Measure(BaseSizes& sizes) {
  for (int i = 0; i < kBaseFileCount; ++i) {
    platform::Result<std::int64_t> size = files_[i].Size();
    if (!size.Ok()) return size.TheEnding();
    sizes[i] = size.Value();
  }
  return std::nullopt;
}

platform::Stop MessageBase::Open() {
  for (int i = 0; i < kBaseFileCount; ++i) {
    auto which = static_cast<BaseFile>(i);
    platform::Result<platform::OpenFile> opened = platform::OpenForUpdate(fs_, DosName(which));
    if (!opened.Ok())
      return platform::Ending::Report(platform::EndingName::kNoMessageBase,
                                      platform::NotOpenedText(fs_, opened.TheEnding().error, DosName(which)));
    files_[which] = std::move(opened.Value());
  }
  // Only the sizes: a night that posts nothing reads nothing of the base. What an
  // append cut short may have left is repaired under the lock, before the first notice.
  BaseSizes sizes{};
  if (platform::Stop stop = Measure(sizes)) return stop;
  if (std::optional<std::string> problem = SizesProblem(sizes))
    return DamagedBase(*problem, fs_.HostPath(DosName(kMsgInfo)));
  return std::nullopt;
}

platform::Stop MessageBase::Lock() {
  platform::OpenFile& info = files_[kMsgInfo];
  const std::string request = DosName(kUnlockRequest);
  platform::Error failure;
  LockWaitOps ops;
  ops.tryLock = [&] {
    platform::Result<bool> taken = info.TryLock(kLockOffset, kLockLength);
    if (!taken.Ok()) {
      failure = taken.TheEnding().error;
      return LockAttempt::kFailed;
    }
    return taken.Value() ? LockAttempt::kTaken : LockAttempt::kBusy;
  };
  ops.sleep = [&](int milliseconds) { clock_.Sleep(milliseconds); };
  ops.createUnlockRequest = [&] {
    // One that already stands (perhaps left by a run that was killed) is not ours.
    platform::Result<platform::OpenFile> made = platform::CreateNewFile(fs_, request);
    if (!made.Ok()) return false;
    made.Value().Close();
    return true;
  };
  ops.removeUnlockRequest = [&] {
    platform::Stop removed = platform::Checked(fs_, fs_.Delete(request));
    if (removed) failure = removed->error;
    return !removed;
  };

  LockWaitResult waited = WaitForBaseLock(ops);
  if (waited.outcome == LockWaitOutcome::kFailed) return platform::Ending::Failure(failure);
  if (waited.requestLeft) {
    if (waited.outcome == LockWaitOutcome::kLocked) info.Unlock(kLockOffset, kLockLength);
    return platform::Ending::Failure(failure);
  }
  if (waited.outcome == LockWaitOutcome::kLocked) return std::nullopt;
  platform::EndingFacts facts;
  facts.file = DosName(kMsgInfo);
  facts.seconds = platform::kWaitMilliseconds / 1000;
  return platform::Ending::Report(platform::EndingName::kBaseLocked,
                                  fs_.HostPath(DosName(kMsgInfo)) + " stayed locked by another program for " +
                                      std::to_string(facts.seconds) + " seconds",
                                  facts);
}

platform::Stop MessageBase::Examine(BaseSizes& sizes, std::array<std::uint8_t, kBaseInfoSize>& info) {
  // Another writer may have appended since the last notice: measure and read afresh.
  if (platform::Stop stop = Measure(sizes)) return stop;
  platform::Result<std::size_t> got = files_[kMsgInfo].ReadAt(0, info);
  if (!got.Ok()) return got.TheEnding();
  platform::Error unreadable;
  BaseCheck check = CheckBase(
      sizes, std::span<const std::uint8_t>(info.data(), got.Value()),
      [&](BaseFile file, std::int64_t offset, std::span<std::uint8_t> into) {
        platform::Result<std::size_t> n = files_[file].ReadAt(offset, into);
        if (n.Ok() && n.Value() == into.size()) return true;
        unreadable = !n.Ok() ? n.TheEnding().error
                             : platform::ErrorOf(platform::ErrorKind::kCutShort, "reading", DosName(file));
        return false;
      });
  switch (check.verdict) {
    case BaseVerdict::kWhole: return std::nullopt;
    case BaseVerdict::kDamaged: return DamagedBase(check.text, fs_.HostPath(DosName(kMsgInfo)));
    case BaseVerdict::kUnreadable: return platform::Ending::Failure(unreadable);
    case BaseVerdict::kTornTail: break;
  }
  // Cut in the order of an append, msginfo.bbs last: a repair cut short is repaired again.
  for (BaseFile which : {kMsgTxt, kMsgHdr, kMsgToIdx, kMsgIdx})
    if (check.cutTo[which] != sizes[which])
      if (platform::Stop stop = files_[which].Truncate(check.cutTo[which])) return stop;
  if (!check.info.empty()) {
    if (platform::Stop stop = WriteAt(kMsgInfo, 0, check.info)) return stop;
    std::copy(check.info.begin(), check.info.end(), info.begin());
  }
  platform::WriteNote(env_, check.text);
  sizes = check.cutTo;
  return std::nullopt;
}

void MessageBase::RollBack(const BaseSizes& sizes, std::span<const std::uint8_t> info) {
  // Best effort under the lock: whatever stays is the torn tail the next append cuts.
  for (BaseFile which : {kMsgTxt, kMsgHdr, kMsgToIdx, kMsgIdx}) files_[which].Truncate(sizes[which]);
  if (!info.empty()) files_[kMsgInfo].WriteAt(0, info);
}

platform::Stop MessageBase::Append(std::span<const std::uint8_t> text, std::string_view whoTo,
                                   std::string_view whoFrom, std::string_view subject,
                                   std::uint8_t board) {
  if (platform::Stop stop = Lock()) return stop;
  // Once the lock is held the append is written whole before a signal may end the run;
  // the wait for the lock can still be interrupted.
  platform::Stop ending;
  {
    platform::SignalHold hold(controls_);
    ending = AppendLocked(text, whoTo, whoFrom, subject, board);
  }
  // The ending met under the lock is the one kept, even when the release fails too.
  platform::Stop unlocked = files_[kMsgInfo].Unlock(kLockOffset, kLockLength);
  if (!ending) ending = unlocked;
  return ending;
}

platform::Stop MessageBase::AppendLocked(std::span<const std::uint8_t> text, std::string_view whoTo,
                                         std::string_view whoFrom, std::string_view subject,
                                         std::uint8_t board) {
  BaseSizes sizes{};
  std::array<std::uint8_t, kBaseInfoSize> infoBytes{};
  if (platform::Stop stop = Examine(sizes, infoBytes)) return stop;
  const std::array<std::uint8_t, kBaseInfoSize> infoBefore = infoBytes;
  BaseInfo base = DecodeBaseInfo(infoBytes);

  std::int64_t records = sizes[kMsgHdr] / static_cast<std::int64_t>(kMsgHeaderSize);
  std::uint64_t firstBlock = static_cast<std::uint64_t>(sizes[kMsgTxt]) / kTextBlockSize;
  std::vector<std::uint8_t> blocks = TextBlocks(text);
  std::uint64_t blockCount = blocks.size() / kTextBlockSize;
  std::uint32_t number = base.highMsg + 1u;
  if (number > kHighestMsgNum || firstBlock + std::max<std::uint64_t>(blockCount, 1) > kTextBlockLimit)
    return platform::Ending::Failure(platform::ErrorOf(
        platform::ErrorKind::kTooLarge, "appending a notice: the message base is full and needs renumbering;",
        config_.msgBasePath));

  // Text, header, to-index, index and then msginfo.bbs, whose write makes the message
  // count: an append cut short before it leaves only a tail to cut.
  auto write = [&](BaseFile which, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    platform::Stop stop = WriteAt(which, offset, bytes);
    if (stop && LacksSpace(*stop))
      RollBack(sizes, which == kMsgInfo ? std::span<const std::uint8_t>(infoBefore) : std::span<const std::uint8_t>());
    return stop;
  };
  if (platform::Stop stop = write(kMsgTxt, static_cast<std::int64_t>(firstBlock * kTextBlockSize), blocks))
    return stop;

  std::array<std::uint8_t, kMsgHeaderSize> header{};
  EncodeMsgHeader(NoticeHeader(config_, clock_, static_cast<std::uint16_t>(number),
                               static_cast<std::uint16_t>(firstBlock),
                               static_cast<std::uint16_t>(blockCount), whoTo, whoFrom, subject, board),
                  header);
  if (platform::Stop stop = write(kMsgHdr, records * static_cast<std::int64_t>(kMsgHeaderSize), header))
    return stop;

  std::array<std::uint8_t, kMsgToIndexEntrySize> nameEntry{};
  EncodeMsgToIndexEntry(MsgToIndexEntry{std::string(whoTo)}, nameEntry);
  if (platform::Stop stop =
          write(kMsgToIdx, records * static_cast<std::int64_t>(kMsgToIndexEntrySize), nameEntry))
    return stop;

  std::array<std::uint8_t, kMsgIndexEntrySize> indexEntry{};
  EncodeMsgIndexEntry(MsgIndexEntry{static_cast<std::uint16_t>(number), board}, indexEntry);
  if (platform::Stop stop =
          write(kMsgIdx, records * static_cast<std::int64_t>(kMsgIndexEntrySize), indexEntry))
    return stop;

  base.highMsg = static_cast<std::uint16_t>(number);
  ++base.totalActive;
  if (board >= 1 && board <= kBoardCount) ++base.activeOnBoard[board - 1];
  EncodeBaseInfo(base, infoBytes);
  return write(kMsgInfo, 0, infoBytes);
}

platform::Stop MessageBase::Close() {
  // The order of an append, msginfo.bbs last: whatever the disk keeps of the night before
  // the last sync is an unfinished end that the next night repairs.
  constexpr std::array<BaseFile, kBaseFileCount> kCloseOrder{kMsgTxt, kMsgHdr, kMsgToIdx, kMsgIdx,
                                                             kMsgInfo};
  for (BaseFile which : kCloseOrder) {
    platform::OpenFile& file = files_[which];
    if (!file.IsOpen()) continue;
    // What the night posted is on the disk before the run reports success.
    if (platform::Stop stop = file.Sync()) return stop;
    if (platform::Stop stop = file.Close()) return stop;
  }
  return std::nullopt;
}

platform::Stop MessageBase::CloseOpened() {
  for (platform::OpenFile& file : files_)
    if (platform::Stop stop = file.Close()) return stop;
  return std::nullopt;
}

}  // namespace notices
