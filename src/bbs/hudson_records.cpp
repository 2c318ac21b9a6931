/*
 * Converts the records of a Hudson message base between their bytes on disk and plain structs.
 * Each decoder has an encoder using the same offsets, so a change to one side must be made to the
 * other. The functions do no file access and check no sizes, so the caller supplies a span that
 * holds the whole record.
 */
#include "bbs/hudson_records.h"

#include <algorithm>

#include "bbs/bytes.h"

namespace bbs {
namespace {

// The board counters follow three words; the last, for board 200, is at 6 + 2 * 199 = 404 and ends
// the 406 bytes.
constexpr std::size_t kBoardTable = 6;

}  // namespace

BaseInfo DecodeBaseInfo(std::span<const std::uint8_t> b) {
  BaseInfo info;
  info.lowMsg = GetU16le(b, 0);
  info.highMsg = GetU16le(b, 2);
  info.totalActive = GetU16le(b, 4);
  for (std::size_t i = 0; i < info.activeOnBoard.size(); ++i)
    info.activeOnBoard[i] = GetU16le(b, kBoardTable + 2 * i);
  return info;
}

void EncodeBaseInfo(const BaseInfo& info, std::span<std::uint8_t> b) {
  PutU16le(b, 0, info.lowMsg);
  PutU16le(b, 2, info.highMsg);
  PutU16le(b, 4, info.totalActive);
  for (std::size_t i = 0; i < info.activeOnBoard.size(); ++i)
    PutU16le(b, kBoardTable + 2 * i, info.activeOnBoard[i]);
}

// A short string takes one byte more than its room: postTime at 27 with room 5 ends before
// postDate at 33, and subject at 114 with room 72 ends at 187.
MsgHeader DecodeMsgHeader(std::span<const std::uint8_t> b) {
  MsgHeader h;
  h.msgNum = GetU16le(b, 0);
  h.prevReply = GetU16le(b, 2);
  h.nextReply = GetU16le(b, 4);
  h.timesRead = GetU16le(b, 6);
  h.startBlock = GetU16le(b, 8);
  h.numBlocks = GetU16le(b, 10);
  h.destNet = GetU16le(b, 12);
  h.destNode = GetU16le(b, 14);
  h.origNet = GetU16le(b, 16);
  h.origNode = GetU16le(b, 18);
  h.destZone = b[20];
  h.origZone = b[21];
  h.cost = GetU16le(b, 22);
  h.msgAttr = b[24];
  h.netAttr = b[25];
  h.board = b[26];
  h.postTime = GetShortString(b, 27, 5);
  h.postDate = GetShortString(b, 33, 8);
  h.whoTo = GetShortString(b, 42, 35);
  h.whoFrom = GetShortString(b, 78, 35);
  h.subject = GetShortString(b, 114, 72);
  return h;
}

// Encoding a decoded header need not give back identical bytes, since whatever stood after a
// string's text becomes zero.
void EncodeMsgHeader(const MsgHeader& h, std::span<std::uint8_t> b) {
  PutU16le(b, 0, h.msgNum);
  PutU16le(b, 2, h.prevReply);
  PutU16le(b, 4, h.nextReply);
  PutU16le(b, 6, h.timesRead);
  PutU16le(b, 8, h.startBlock);
  PutU16le(b, 10, h.numBlocks);
  PutU16le(b, 12, h.destNet);
  PutU16le(b, 14, h.destNode);
  PutU16le(b, 16, h.origNet);
  PutU16le(b, 18, h.origNode);
  b[20] = h.destZone;
  b[21] = h.origZone;
  PutU16le(b, 22, h.cost);
  b[24] = h.msgAttr;
  b[25] = h.netAttr;
  b[26] = h.board;
  PutShortString(b, 27, 5, h.postTime);
  PutShortString(b, 33, 8, h.postDate);
  PutShortString(b, 42, 35, h.whoTo);
  PutShortString(b, 78, 35, h.whoFrom);
  PutShortString(b, 114, 72, h.subject);
}

MsgIndexEntry DecodeMsgIndexEntry(std::span<const std::uint8_t> b) {
  return MsgIndexEntry{GetU16le(b, 0), b[2]};
}

void EncodeMsgIndexEntry(const MsgIndexEntry& e, std::span<std::uint8_t> b) {
  PutU16le(b, 0, e.msgNum);
  b[2] = e.board;
}

MsgToIndexEntry DecodeMsgToIndexEntry(std::span<const std::uint8_t> b) {
  return MsgToIndexEntry{GetShortString(b, 0, 35)};
}

void EncodeMsgToIndexEntry(const MsgToIndexEntry& e, std::span<std::uint8_t> b) {
  PutShortString(b, 0, 35, e.whoTo);
}

TextBlock DecodeTextBlock(std::span<const std::uint8_t> b) {
  TextBlock block;
  block.length = b[0];
  // All 255 bytes are copied whatever the length says, so encoding the block again keeps those
  // past it.
  std::copy_n(b.begin() + 1, kTextBlockRoom, block.text.begin());
  return block;
}

void EncodeTextBlock(const TextBlock& block, std::span<std::uint8_t> b) {
  b[0] = block.length;
  std::copy(block.text.begin(), block.text.end(), b.begin() + 1);
}

std::string TextOf(const TextBlock& block) {
  // The length is a byte, so it can't exceed the 255 bytes of text.
  return std::string(reinterpret_cast<const char*>(block.text.data()), block.length);
}

}  // namespace bbs
