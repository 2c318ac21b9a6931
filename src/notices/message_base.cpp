// The Hudson base writer. Every append goes after the last record of each file and takes
// highMsg + 1 as its number, under a lock on msginfo.bbs with BaseInfo read afresh, so
// that bases with gaps in their numbering and other writers of the base are safe.
#include "notices/message_base.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "bbs/hudson_records.h"
#include "bbs/date_text.h"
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

constexpr std::array<std::string_view, kBaseFileCount> kFileNames{
    "msginfo.bbs", "msgtoidx.bbs", "msgidx.bbs", "msghdr.bbs", "msgtxt.bbs"};

// Many readers take message numbers as signed, and the common tossers refuse higher ones.
constexpr std::uint32_t kHighestMsgNum = 32767;
// Block numbers are words.
constexpr std::uint64_t kTextBlockLimit = 65536;

constexpr std::uint8_t kNoticeAttr = kAttrPrivate | kAttrLocal;

std::string WholeUnitsProblem(std::string_view file, std::int64_t size, std::size_t unit,
                              std::string_view what) {
  return std::string(file) + " is " + std::to_string(size) + " bytes, not a whole number of " +
         std::to_string(unit) + "-byte " + std::string(what) + ".";
}

// What makes the base unsafe to append to, or nothing when it is sound.
std::optional<std::string> FindDamage(const std::array<std::int64_t, kBaseFileCount>& s) {
  if (s[kMsgInfo] < static_cast<std::int64_t>(kBaseInfoSize))
    return "msginfo.bbs is " + std::to_string(s[kMsgInfo]) + " bytes, shorter than its " +
           std::to_string(kBaseInfoSize) + "-byte record.";
  struct Unit {
    BaseFile file;
    std::size_t size;
    std::string_view what;
  };
  constexpr std::array<Unit, 4> kUnits{{{kMsgHdr, kMsgHeaderSize, "headers"},
                                        {kMsgIdx, kMsgIndexEntrySize, "entries"},
                                        {kMsgToIdx, kMsgToIndexEntrySize, "entries"},
                                        {kMsgTxt, kTextBlockSize, "blocks"}}};
  for (const Unit& u : kUnits)
    if (s[u.file] % static_cast<std::int64_t>(u.size) != 0)
      return WholeUnitsProblem(kFileNames[u.file], s[u.file], u.size, u.what);
  std::int64_t headers = s[kMsgHdr] / static_cast<std::int64_t>(kMsgHeaderSize);
  for (const Unit& u : {kUnits[1], kUnits[2]}) {
    std::int64_t entries = s[u.file] / static_cast<std::int64_t>(u.size);
    if (entries != headers)
      return "msghdr.bbs holds " + std::to_string(headers) + " headers but " +
             std::string(kFileNames[u.file]) + " " + std::to_string(entries) + " entries.";
  }
  return std::nullopt;
}

platform::Ending DamagedBase(const std::string& problem) {
  return platform::Ending::Report(13, {{" Error; RA Message base is damaged!"},
                                       {" " + problem, " Tolvane appends nothing to a damaged message base.",
                                        " Please repair it with your message base tools and re-run."}});
}

// The problem begins with the name of the file it is about: named as a host path on
// standard error.
platform::Stop CheckBaseIsWhole(const std::array<std::int64_t, kBaseFileCount>& sizes,
                                platform::Platform& platform, const std::string& msgBasePath) {
  std::optional<std::string> problem = FindDamage(sizes);
  if (!problem) return std::nullopt;
  platform::Ending ending = DamagedBase(*problem);
  std::size_t nameEnd = problem->find(' ');
  ending.diagnostic = platform.HostPath(msgBasePath + problem->substr(0, nameEnd)) +
                      problem->substr(nameEnd, problem->size() - nameEnd - 1);
  return ending;
}

std::vector<std::uint8_t> TextBlocks(std::span<const std::uint8_t> text) {
  std::size_t count = (text.size() + kTextBlockRoom - 1) / kTextBlockRoom;
  std::vector<std::uint8_t> bytes(count * kTextBlockSize, 0);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t from = i * kTextBlockRoom;
    std::size_t length = std::min(kTextBlockRoom, text.size() - from);
    bytes[i * kTextBlockSize] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(from), length,
                bytes.begin() + static_cast<std::ptrdiff_t>(i * kTextBlockSize + 1));
  }
  return bytes;
}

MsgHeader NoticeHeader(const bbs::SystemConfig& c, platform::Platform& platform,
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
  platform::DateTime now = platform.Now();
  h.postTime = bbs::TimeHHMM(now);
  h.postDate = bbs::DateMMDDYY(now);
  h.whoTo = std::string(whoTo.substr(0, 35));
  h.whoFrom = std::string(whoFrom.substr(0, 35));
  h.subject = std::string(subject.substr(0, 72));
  return h;
}

}  // namespace

MessageBase::MessageBase(platform::Platform& platform, const bbs::SystemConfig& config)
    : platform_(platform), config_(config) {}

MessageBase::~MessageBase() {
  for (platform::File file : files_)
    if (file != platform::kNoFile) platform_.Close(file);
}

std::string MessageBase::DosName(BaseFile which) const {
  return config_.msgBasePath + std::string(kFileNames[which]);
}

platform::Ending MessageBase::Failed() const { return platform::Ending::Failure(platform_.LastError()); }

platform::Stop MessageBase::WriteAt(BaseFile which, std::int64_t offset,
                                    std::span<const std::uint8_t> bytes) {
  if (!platform_.Seek(files_[which], offset)) return Failed();
  long n = platform_.Write(files_[which], bytes);
  if (n < 0) return Failed();
  if (static_cast<std::size_t>(n) != bytes.size())
    return platform::Ending::Failure(platform::Error{ENOSPC, "writing", DosName(which)});
  return std::nullopt;
}

platform::Stop MessageBase::ReadAt(BaseFile which, std::int64_t offset, std::span<std::uint8_t> bytes) {
  if (!platform_.Seek(files_[which], offset)) return Failed();
  long n = platform_.Read(files_[which], bytes);
  if (n < 0) return Failed();
  if (static_cast<std::size_t>(n) != bytes.size())
    return platform::Ending::Failure(platform::Error{EIO, "reading", DosName(which)});
  return std::nullopt;
}

platform::Stop MessageBase::Measure(Sizes& sizes) {
  for (int i = 0; i < kBaseFileCount; ++i) {
    sizes[i] = platform_.Size(files_[i]);
    if (sizes[i] < 0) return Failed();
  }
  return std::nullopt;
}

platform::Stop MessageBase::Open() {
  for (int i = 0; i < kBaseFileCount; ++i) {
    auto which = static_cast<BaseFile>(i);
    platform::File file = platform_.Open(DosName(which));
    if (file == platform::kNoFile) {
      platform::Ending ending = platform::Ending::Report(9, {{" Error; Could not find RA Message files!"},
                                                             {" An important Message file is missing.",
                                                              " Please investigate and re-run."}});
      ending.diagnostic = platform::NotOpenedText(platform_, DosName(which));
      return ending;
    }
    files_[which] = file;
  }
  Sizes sizes{};
  if (platform::Stop stop = Measure(sizes)) return stop;
  return CheckBaseIsWhole(sizes, platform_, config_.msgBasePath);
}

platform::Stop MessageBase::Append(std::span<const std::uint8_t> text, std::string_view whoTo,
                                   std::string_view whoFrom, std::string_view subject,
                                   std::uint8_t board) {
  platform::File info = files_[kMsgInfo];
  if (!platform_.Lock(info)) return Failed();

  // Another writer may have appended since the last notice: measure and read afresh.
  Sizes sizes{};
  if (platform::Stop stop = Measure(sizes)) return stop;
  if (platform::Stop stop = CheckBaseIsWhole(sizes, platform_, config_.msgBasePath)) return stop;
  std::array<std::uint8_t, kBaseInfoSize> infoBytes{};
  if (platform::Stop stop = ReadAt(kMsgInfo, 0, infoBytes)) return stop;
  BaseInfo base = DecodeBaseInfo(infoBytes);

  std::int64_t records = sizes[kMsgHdr] / static_cast<std::int64_t>(kMsgHeaderSize);
  std::uint64_t firstBlock = static_cast<std::uint64_t>(sizes[kMsgTxt]) / kTextBlockSize;
  std::vector<std::uint8_t> blocks = TextBlocks(text);
  std::uint64_t blockCount = blocks.size() / kTextBlockSize;
  std::uint32_t number = base.highMsg + 1u;
  if (number > kHighestMsgNum || firstBlock + std::max<std::uint64_t>(blockCount, 1) > kTextBlockLimit)
    return platform::Ending::Failure(platform::Error{
        EFBIG, "appending a notice: the message base is full and needs renumbering;",
        config_.msgBasePath});

  if (platform::Stop stop = WriteAt(kMsgTxt, static_cast<std::int64_t>(firstBlock * kTextBlockSize), blocks))
    return stop;

  std::array<std::uint8_t, kMsgHeaderSize> header{};
  EncodeMsgHeader(NoticeHeader(config_, platform_, static_cast<std::uint16_t>(number),
                               static_cast<std::uint16_t>(firstBlock),
                               static_cast<std::uint16_t>(blockCount), whoTo, whoFrom, subject, board),
                  header);
  if (platform::Stop stop = WriteAt(kMsgHdr, records * static_cast<std::int64_t>(kMsgHeaderSize), header))
    return stop;

  std::array<std::uint8_t, kMsgToIndexEntrySize> nameEntry{};
  EncodeMsgToIndexEntry(MsgToIndexEntry{std::string(whoTo.substr(0, 35))}, nameEntry);
  if (platform::Stop stop =
          WriteAt(kMsgToIdx, records * static_cast<std::int64_t>(kMsgToIndexEntrySize), nameEntry))
    return stop;

  std::array<std::uint8_t, kMsgIndexEntrySize> indexEntry{};
  EncodeMsgIndexEntry(MsgIndexEntry{static_cast<std::uint16_t>(number), board}, indexEntry);
  if (platform::Stop stop =
          WriteAt(kMsgIdx, records * static_cast<std::int64_t>(kMsgIndexEntrySize), indexEntry))
    return stop;

  base.highMsg = static_cast<std::uint16_t>(number);
  ++base.totalActive;
  if (board >= 1 && board <= kBoardCount) ++base.activeOnBoard[board - 1];
  EncodeBaseInfo(base, infoBytes);
  if (platform::Stop stop = WriteAt(kMsgInfo, 0, infoBytes)) return stop;

  if (!platform_.Unlock(info)) return Failed();
  return std::nullopt;
}

platform::Stop MessageBase::Close() {
  constexpr std::array<BaseFile, kBaseFileCount> kCloseOrder{kMsgTxt, kMsgHdr, kMsgInfo, kMsgIdx,
                                                             kMsgToIdx};
  for (BaseFile which : kCloseOrder) {
    platform::File file = files_[which];
    if (file == platform::kNoFile) continue;
    files_[which] = platform::kNoFile;
    // What the night posted is on the disk before the run reports success.
    if (!platform_.Sync(file) || !platform_.Close(file)) return Failed();
  }
  return std::nullopt;
}

platform::Stop MessageBase::CloseOpened() {
  for (platform::File& file : files_) {
    if (file == platform::kNoFile) continue;
    platform::File closing = file;
    file = platform::kNoFile;
    if (!platform_.Close(closing)) return Failed();
  }
  return std::nullopt;
}

}  // namespace notices
