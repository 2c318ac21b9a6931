// Test helpers: a Hudson base as the bytes of its five files, built message by message
// the way other writers leave it, and decoded back into records.
#pragma once

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/hudson_records.h"
#include "notices/base_check.h"
#include "support/bbs_fixture.h"

namespace testing_support {

// The five files, in the order of notices::BaseFile.
struct BaseImage {
  std::array<std::vector<std::uint8_t>, notices::kBaseFileCount> files{
      std::vector<std::uint8_t>(bbs::kBaseInfoSize, 0), {}, {}, {}, {}};
  std::vector<std::uint8_t>& operator[](int which) { return files[which]; }
  const std::vector<std::uint8_t>& operator[](int which) const { return files[which]; }
};

using notices::kBaseFileNames;

struct MessageFields {
  std::uint16_t number = 1;
  std::uint8_t board = 1;
  std::string text = "Hello\r";
  std::string whoTo = "SOMEONE ELSE";
  bool deleted = false;  // index number 0xFFFF, header attribute bit 0, not counted
};

// Appends a message at the end of each file as another writer would, and counts it in
// BaseInfo (highMsg becomes its number when that is higher).
inline void AddMessage(BaseImage& base, const MessageFields& fields) {
  using namespace bbs;
  BaseInfo info = DecodeBaseInfo(base[notices::kMsgInfo]);
  std::size_t firstBlock = base[notices::kMsgTxt].size() / kTextBlockSize;
  std::size_t blocks = (fields.text.size() + kTextBlockRoom - 1) / kTextBlockRoom;
  for (std::size_t i = 0; i < blocks; ++i) {
    TextBlock block;
    std::string part = fields.text.substr(i * kTextBlockRoom, kTextBlockRoom);
    block.length = static_cast<std::uint8_t>(part.size());
    std::copy(part.begin(), part.end(), block.text.begin());
    std::vector<std::uint8_t> bytes(kTextBlockSize);
    EncodeTextBlock(block, bytes);
    base[notices::kMsgTxt].insert(base[notices::kMsgTxt].end(), bytes.begin(), bytes.end());
  }
  MsgHeader h;
  h.msgNum = fields.number;
  h.startBlock = static_cast<std::uint16_t>(firstBlock);
  h.numBlocks = static_cast<std::uint16_t>(blocks);
  h.msgAttr = fields.deleted ? 0x01 : 0x00;
  h.board = fields.board;
  h.postTime = "23:59";
  h.postDate = "12-31-89";
  h.whoTo = fields.whoTo;
  h.whoFrom = "ANOTHER WRITER";
  h.subject = "Earlier message";
  std::vector<std::uint8_t> hb(kMsgHeaderSize), ib(kMsgIndexEntrySize), tb(kMsgToIndexEntrySize);
  EncodeMsgHeader(h, hb);
  EncodeMsgIndexEntry({fields.deleted ? kDeletedMsgNum : fields.number, fields.board}, ib);
  EncodeMsgToIndexEntry({fields.whoTo}, tb);
  base[notices::kMsgHdr].insert(base[notices::kMsgHdr].end(), hb.begin(), hb.end());
  base[notices::kMsgIdx].insert(base[notices::kMsgIdx].end(), ib.begin(), ib.end());
  base[notices::kMsgToIdx].insert(base[notices::kMsgToIdx].end(), tb.begin(), tb.end());
  if (fields.number > info.highMsg) info.highMsg = fields.number;
  if (info.lowMsg == 0) info.lowMsg = fields.number;
  if (!fields.deleted) {
    ++info.totalActive;
    ++info.activeOnBoard[fields.board - 1];
  }
  EncodeBaseInfo(info, base[notices::kMsgInfo]);
}

struct DecodedMessage {
  bbs::MsgHeader header;
  bbs::MsgIndexEntry index;
  bbs::MsgToIndexEntry to;
  std::vector<std::uint8_t> blockLengths;
  std::string text;  // the blocks' characters, in order
  std::vector<std::uint8_t> rawBlocks;  // the blocks' 256-byte images
};

struct DecodedBase {
  bbs::BaseInfo info;
  std::vector<DecodedMessage> messages;  // in record order
};

// Decodes every record; the text of each message comes from its header's blocks.
inline DecodedBase DecodeBase(const BaseImage& base) {
  using namespace bbs;
  DecodedBase out;
  out.info = DecodeBaseInfo(base[notices::kMsgInfo]);
  std::size_t count = base[notices::kMsgHdr].size() / kMsgHeaderSize;
  for (std::size_t k = 0; k < count; ++k) {
    DecodedMessage m;
    m.header = DecodeMsgHeader(std::span(base[notices::kMsgHdr]).subspan(k * kMsgHeaderSize));
    if ((k + 1) * kMsgIndexEntrySize <= base[notices::kMsgIdx].size())
      m.index = DecodeMsgIndexEntry(std::span(base[notices::kMsgIdx]).subspan(k * kMsgIndexEntrySize));
    if ((k + 1) * kMsgToIndexEntrySize <= base[notices::kMsgToIdx].size())
      m.to = DecodeMsgToIndexEntry(std::span(base[notices::kMsgToIdx]).subspan(k * kMsgToIndexEntrySize));
    for (std::size_t b = 0; b < m.header.numBlocks; ++b) {
      std::size_t at = (m.header.startBlock + b) * kTextBlockSize;
      if (at + kTextBlockSize > base[notices::kMsgTxt].size()) break;
      auto bytes = std::span(base[notices::kMsgTxt]).subspan(at, kTextBlockSize);
      TextBlock block = DecodeTextBlock(bytes);
      m.blockLengths.push_back(block.length);
      m.text += TextOf(block);
      m.rawBlocks.insert(m.rawBlocks.end(), bytes.begin(), bytes.end());
    }
    out.messages.push_back(m);
  }
  return out;
}

// The five files as they stand in a base directory, and written back there.
inline BaseImage ReadBaseFiles(const std::filesystem::path& dir) {
  BaseImage base;
  for (int i = 0; i < notices::kBaseFileCount; ++i) base[i] = ReadFile(dir / std::string(kBaseFileNames[i]));
  return base;
}
inline void WriteBaseFiles(const std::filesystem::path& dir, const BaseImage& base) {
  for (int i = 0; i < notices::kBaseFileCount; ++i) WriteFile(dir / std::string(kBaseFileNames[i]), base[i]);
}

// The five files' sizes, as the program's check takes them.
inline notices::BaseSizes SizesOf(const BaseImage& base) {
  notices::BaseSizes sizes{};
  for (int i = 0; i < notices::kBaseFileCount; ++i) sizes[i] = static_cast<std::int64_t>(base[i].size());
  return sizes;
}

// Reads of the image for the check (which must outlive the reader); a read past a file's
// end fails. Each read is counted in `reads` when given.
inline notices::BaseReader ReaderOf(const BaseImage& base, int* reads = nullptr) {
  return [&base, reads](notices::BaseFile f, std::int64_t at, std::span<std::uint8_t> into) {
    if (reads) ++*reads;
    if (at < 0 || static_cast<std::size_t>(at) + into.size() > base[f].size()) return false;
    std::copy_n(base[f].begin() + at, into.size(), into.begin());
    return true;
  };
}

// What the program's own check makes of the base before an append.
inline notices::BaseVerdict VerdictOf(const BaseImage& base) {
  return notices::CheckBase(SizesOf(base), base[notices::kMsgInfo], ReaderOf(base)).verdict;
}

// What keeps a base from reading cleanly, or "": every file a whole number of records,
// as many headers as index entries, counts that agree with the headers (highMsg the
// highest live message), and every header's text inside the text file.
inline std::string BaseImageProblem(const BaseImage& image) {
  using namespace bbs;
  const auto& info = image[notices::kMsgInfo];
  const auto &hdr = image[notices::kMsgHdr], &idx = image[notices::kMsgIdx], &to = image[notices::kMsgToIdx],
             &txt = image[notices::kMsgTxt];
  if (info.size() != kBaseInfoSize) return "msginfo.bbs holds " + std::to_string(info.size()) + " bytes";
  if (hdr.size() % kMsgHeaderSize) return "msghdr.bbs holds a partial header";
  if (idx.size() % kMsgIndexEntrySize) return "msgidx.bbs holds a partial entry";
  if (to.size() % kMsgToIndexEntrySize) return "msgtoidx.bbs holds a partial entry";
  if (txt.size() % kTextBlockSize) return "msgtxt.bbs holds a partial block";
  const std::size_t n = hdr.size() / kMsgHeaderSize;
  if (idx.size() / kMsgIndexEntrySize != n || to.size() / kMsgToIndexEntrySize != n)
    return std::to_string(n) + " headers, " + std::to_string(idx.size() / kMsgIndexEntrySize) +
           " index entries, " + std::to_string(to.size() / kMsgToIndexEntrySize) + " to-index entries";
  BaseInfo counts = DecodeBaseInfo(info);
  std::uint16_t high = 0, active = 0;
  std::array<std::uint16_t, kBoardCount> onBoard{};
  for (std::size_t k = 0; k < n; ++k) {
    MsgHeader h = DecodeMsgHeader(std::span(hdr).subspan(k * kMsgHeaderSize));
    MsgIndexEntry e = DecodeMsgIndexEntry(std::span(idx).subspan(k * kMsgIndexEntrySize));
    const std::string which = "header " + std::to_string(k + 1);
    if (std::size_t(h.startBlock) + h.numBlocks > txt.size() / kTextBlockSize) return which + ": text beyond msgtxt.bbs";
    if (h.board < 1 || h.board > kBoardCount) return which + ": board " + std::to_string(h.board);
    if (h.msgAttr & 0x01) continue;  // deleted: not counted
    if (e.msgNum != h.msgNum || e.board != h.board) return which + ": index entry disagrees";
    high = std::max(high, h.msgNum);
    ++active;
    ++onBoard[h.board - 1];
  }
  if (counts.highMsg != high) return "highMsg " + std::to_string(counts.highMsg) + ", headers up to " + std::to_string(high);
  if (counts.totalActive != active)
    return "totalActive " + std::to_string(counts.totalActive) + ", " + std::to_string(active) + " headers";
  if (counts.activeOnBoard != onBoard) return "per-board counts disagree with the headers";
  return "";
}

// The message numbers a writer printed, one a line.
inline std::vector<int> PrintedNumbers(const std::string& out) {
  std::vector<int> numbers;
  std::istringstream in(out);
  for (int n; in >> n;) numbers.push_back(n);
  return numbers;
}

}  // namespace testing_support
