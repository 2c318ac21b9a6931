#include "notices/base_check.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "bbs/hudson_records.h"

namespace notices {
namespace {

using bbs::kBaseInfoSize;
using bbs::kBoardCount;
using bbs::kDeletedMsgNum;
using bbs::kMsgHeaderSize;
using bbs::kMsgIndexEntrySize;
using bbs::kMsgToIndexEntrySize;
using bbs::kTextBlockSize;

constexpr std::uint8_t kAttrDeleted = 0x01;
// Headers read at a time by the count of a repair.
constexpr std::int64_t kHeadersPerRead = 256;

// The fault of a msginfo.bbs too short for its record.
std::string ShortInfoProblem(std::int64_t size) {
  return "msginfo.bbs is " + std::to_string(size) + " bytes, shorter than its " +
         std::to_string(kBaseInfoSize) + "-byte record.";
}

// Record sizes are made signed so that they mix with the signed file sizes without turning a
// negative value into a huge unsigned one.
constexpr std::int64_t Unit(std::size_t size) { return static_cast<std::int64_t>(size); }

std::string Num(std::int64_t value) { return std::to_string(value); }

std::string Counted(std::int64_t count, std::string_view one, std::string_view many) {
  return Num(count) + " " + std::string(count == 1 ? one : many);
}

BaseCheck Damaged(const BaseSizes& sizes, std::string problem) {
  return BaseCheck{BaseVerdict::kDamaged, sizes, {}, std::move(problem)};
}

BaseCheck Unreadable(const BaseSizes& sizes) { return BaseCheck{BaseVerdict::kUnreadable, sizes, {}, {}}; }

bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool Deleted(const bbs::MsgHeader& h) { return (h.msgAttr & kAttrDeleted) != 0; }

// What the cut takes from one file: whole records and part of one more ("a header").
std::optional<std::string> Removed(BaseFile file, std::int64_t records, std::int64_t partial,
                                   std::string_view one, std::string_view many, std::string_view aRecord) {
  if (records == 0 && partial == 0) return std::nullopt;
  std::string what;
  if (records > 0) what = Counted(records, one, many);
  if (records > 0 && partial > 0) what += " and ";
  if (partial > 0) what += Counted(partial, "byte", "bytes") + " of " + std::string(records > 0 ? "another" : aRecord);
  return what + " from " + std::string(kBaseFileNames[file]);
}

// Reads the records of one message position: its header, index entry and to-index entry.
struct Position {
  bbs::MsgHeader header;
  bbs::MsgIndexEntry entry;
  bool entryReal = false, nameReal = false;
};

std::optional<Position> ReadPosition(const BaseReader& read, std::int64_t k) {
  std::array<std::uint8_t, kMsgHeaderSize> header{};
  std::array<std::uint8_t, kMsgIndexEntrySize> entry{};
  std::array<std::uint8_t, kMsgToIndexEntrySize> name{};
  if (!read(kMsgHdr, k * Unit(kMsgHeaderSize), header) || !read(kMsgIdx, k * Unit(kMsgIndexEntrySize), entry) ||
      !read(kMsgToIdx, k * Unit(kMsgToIndexEntrySize), name))
    return std::nullopt;
  Position p;
  p.header = bbs::DecodeMsgHeader(header);
  p.entry = bbs::DecodeMsgIndexEntry(entry);
  // Zeros are what the disk shows where a file's size grew and its data never came.
  p.entryReal = p.entry.msgNum != 0;
  p.nameReal = !AllZero(name);
  return p;
}

std::optional<bbs::MsgHeader> ReadHeader(const BaseReader& read, std::int64_t k) {
  std::array<std::uint8_t, kMsgHeaderSize> bytes{};
  if (!read(kMsgHdr, k * Unit(kMsgHeaderSize), bytes)) return std::nullopt;
  return bbs::DecodeMsgHeader(bytes);
}

std::int64_t TextEnd(const bbs::MsgHeader& h) { return std::int64_t{h.startBlock} + h.numBlocks; }

// The live messages of the first `count` headers, in all and per board.
std::optional<bbs::BaseInfo> CountHeaders(const BaseReader& read, std::int64_t count, bbs::BaseInfo counts) {
  counts.totalActive = 0;
  counts.activeOnBoard.fill(0);
  std::vector<std::uint8_t> chunk;
  for (std::int64_t first = 0; first < count; first += kHeadersPerRead) {
    const std::int64_t n = std::min(kHeadersPerRead, count - first);
    chunk.resize(static_cast<std::size_t>(n) * kMsgHeaderSize);
    if (!read(kMsgHdr, first * Unit(kMsgHeaderSize), chunk)) return std::nullopt;
    for (std::int64_t i = 0; i < n; ++i) {
      bbs::MsgHeader h = bbs::DecodeMsgHeader(std::span(chunk).subspan(static_cast<std::size_t>(i) * kMsgHeaderSize));
      if (Deleted(h)) continue;
      ++counts.totalActive;
      if (h.board >= 1 && h.board <= kBoardCount) ++counts.activeOnBoard[h.board - 1];
    }
  }
  return counts;
}

}  // namespace

BaseCheck CheckBase(const BaseSizes& sizes, std::span<const std::uint8_t> info,
                    const BaseReader& read) {
  std::int64_t infoSize = std::min<std::int64_t>(sizes[kMsgInfo], Unit(info.size()));
  if (infoSize < Unit(kBaseInfoSize))
    return Damaged(sizes, ShortInfoProblem(infoSize));
  const bbs::BaseInfo counted = bbs::DecodeBaseInfo(info);
  const std::uint16_t highMsg = counted.highMsg;

  const std::int64_t headers = sizes[kMsgHdr] / Unit(kMsgHeaderSize);
  const std::int64_t entries = sizes[kMsgIdx] / Unit(kMsgIndexEntrySize);
  const std::int64_t names = sizes[kMsgToIdx] / Unit(kMsgToIndexEntrySize);
  const std::int64_t blocks = sizes[kMsgTxt] / Unit(kTextBlockSize);

  // From the end back to the last message that stays: held by all three record files,
  // its text whole, and counted by msginfo.bbs unless it is deleted.
  std::int64_t kept = std::min({headers, entries, names});
  std::optional<Position> last;
  for (; kept > 0; --kept) {
    std::optional<Position> p = ReadPosition(read, kept - 1);
    if (!p) return Unreadable(sizes);
    const bbs::MsgHeader& h = p->header;
    if (h.msgNum == 0 || !p->entryReal || !p->nameReal) continue;
    if (!Deleted(h) && h.msgNum > highMsg) continue;
    if (TextEnd(h) > blocks) continue;
    if (h.numBlocks > 0) {
      std::array<std::uint8_t, kTextBlockSize> block{};
      if (!read(kMsgTxt, (TextEnd(h) - 1) * Unit(kTextBlockSize), block)) return Unreadable(sizes);
      if (AllZero(block)) continue;
    }
    last = p;
    break;
  }

  // The last message and the one before it agree with each other and their index.
  std::optional<std::uint16_t> lastLive;
  if (last) {
    const bbs::MsgHeader& h = last->header;
    const bbs::MsgIndexEntry& e = last->entry;
    if (e.msgNum != kDeletedMsgNum && (e.msgNum != h.msgNum || e.board != h.board))
      return Damaged(sizes, "msgidx.bbs has the entry of message " + Num(e.msgNum) + " on board " + Num(e.board) +
                                " where msghdr.bbs has message " + Num(h.msgNum) + " on board " + Num(h.board) +
                                ", the last message.");
    if (!Deleted(h)) lastLive = h.msgNum;
    for (std::int64_t k = kept - 2; k >= 0; --k) {
      std::optional<bbs::MsgHeader> before = ReadHeader(read, k);
      if (!before) return Unreadable(sizes);
      if (k == kept - 2 && h.numBlocks > 0 && before->numBlocks > 0 && h.startBlock < TextEnd(*before) &&
          before->startBlock < TextEnd(h))
        return Damaged(sizes, "the text of message " + Num(h.msgNum) + ", the last, shares blocks of msgtxt.bbs "
                                  "with message " + Num(before->msgNum) + " before it.");
      if (lastLive) break;
      // Past deleted messages at the end, to the last live one.
      if (!Deleted(*before)) lastLive = before->msgNum;
    }
  }

  BaseCheck check{BaseVerdict::kWhole, sizes, {}, {}};
  check.cutTo[kMsgHdr] = kept * Unit(kMsgHeaderSize);
  check.cutTo[kMsgIdx] = kept * Unit(kMsgIndexEntrySize);
  check.cutTo[kMsgToIdx] = kept * Unit(kMsgToIndexEntrySize);
  check.cutTo[kMsgTxt] = blocks * Unit(kTextBlockSize);

  // msginfo.bbs may count messages that are not there (its write reached the disk, some
  // of theirs did not): when the last live message is not its highest, count them.
  std::string recount;
  if (lastLive.value_or(0) < highMsg || (!lastLive && counted.totalActive > 0)) {
    std::optional<bbs::BaseInfo> recounted = CountHeaders(read, kept, counted);
    if (!recounted) return Unreadable(sizes);
    if (recounted->totalActive != counted.totalActive || recounted->activeOnBoard != counted.activeOnBoard) {
      check.info.assign(info.begin(), info.begin() + static_cast<std::ptrdiff_t>(kBaseInfoSize));
      bbs::EncodeBaseInfo(*recounted, check.info);
      recount = "recounted msginfo.bbs from the headers that stay: " +
                Counted(recounted->totalActive, "message", "messages") + " where it counted " +
                Num(counted.totalActive) + " (message numbers up to " + Num(highMsg) + " stay given)";
    }
  }
  if (check.cutTo == sizes && check.info.empty()) return check;

  // Described in the order the append writes them.
  std::vector<std::string> parts;
  for (std::optional<std::string> part :
       {Removed(kMsgTxt, 0, sizes[kMsgTxt] % Unit(kTextBlockSize), "text block", "text blocks", "a text block"),
        Removed(kMsgHdr, headers - kept, sizes[kMsgHdr] % Unit(kMsgHeaderSize), "header", "headers", "a header"),
        Removed(kMsgToIdx, names - kept, sizes[kMsgToIdx] % Unit(kMsgToIndexEntrySize), "entry", "entries",
                "an entry"),
        Removed(kMsgIdx, entries - kept, sizes[kMsgIdx] % Unit(kMsgIndexEntrySize), "entry", "entries",
                "an entry")})
    if (part) parts.push_back(*part);
  check.verdict = BaseVerdict::kTornTail;
  check.text = "Repaired the end of the message base that an unfinished append left: ";
  if (!parts.empty()) check.text += "removed ";
  for (std::size_t i = 0; i < parts.size(); ++i) check.text += (i > 0 ? ", " : "") + parts[i];
  if (!recount.empty()) check.text += (parts.empty() ? "" : "; ") + recount;
  check.text += ".";
  return check;
}

std::optional<std::string> SizesProblem(const BaseSizes& sizes) {
  if (sizes[kMsgInfo] < Unit(kBaseInfoSize)) return ShortInfoProblem(sizes[kMsgInfo]);
  // Records the files do not all hold, and partial ones, are an unfinished end that the
  // first append repairs under the lock.
  return std::nullopt;
}

}  // namespace notices
