/*
 * Checks the byte layout of the message base records by decoding prepared bytes and encoding the
 * result again. Comparing whole buffers also covers the bytes that no single field check looks at.
 */
#include "bbs/hudson_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace bbs;

TEST(HudsonRecords, HeaderFieldsSitAtTheirOffsets) {
  std::vector<std::uint8_t> b(kMsgHeaderSize, 0);
  // Every byte before the strings gets its offset plus one, so a value shows where it was read.
  // Bytes 0 and 1 hold 1 and 2, which read low byte first give 0x0201.
  for (std::size_t i = 0; i < 27; ++i) b[i] = static_cast<std::uint8_t>(i + 1);
  auto str = [&](std::size_t at, std::string_view s) {
    // Strings are stored as a length byte followed by the characters, so the text starts one byte
    // after the offset.
    b[at] = static_cast<std::uint8_t>(s.size());
    std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 1));
  };
  str(27, "09:05");
  str(33, "03-07-90");
  str(42, "JOHN SMITH");
  str(78, "Sam Sysop");
  str(114, "Re: Access Level");
  MsgHeader h = DecodeMsgHeader(b);
  EXPECT_EQ(h.msgNum, 0x0201);
  EXPECT_EQ(h.prevReply, 0x0403);
  EXPECT_EQ(h.nextReply, 0x0605);
  EXPECT_EQ(h.timesRead, 0x0807);
  EXPECT_EQ(h.startBlock, 0x0A09);
  EXPECT_EQ(h.numBlocks, 0x0C0B);
  EXPECT_EQ(h.destNet, 0x0E0D);
  EXPECT_EQ(h.destNode, 0x100F);
  EXPECT_EQ(h.origNet, 0x1211);
  EXPECT_EQ(h.origNode, 0x1413);
  EXPECT_EQ(h.destZone, 0x15);
  EXPECT_EQ(h.origZone, 0x16);
  EXPECT_EQ(h.cost, 0x1817);
  EXPECT_EQ(h.msgAttr, 0x19);
  EXPECT_EQ(h.netAttr, 0x1A);
  EXPECT_EQ(h.board, 0x1B);
  EXPECT_EQ(h.postTime, "09:05");
  EXPECT_EQ(h.postDate, "03-07-90");
  EXPECT_EQ(h.whoTo, "JOHN SMITH");
  EXPECT_EQ(h.whoFrom, "Sam Sysop");
  EXPECT_EQ(h.subject, "Re: Access Level");
  // Filled with 0xEE so that a byte the encoder failed to write, such as the zeros after a short
  // string, would show up.
  std::vector<std::uint8_t> again(kMsgHeaderSize, 0xEE);
  EncodeMsgHeader(h, again);
  EXPECT_EQ(again, b);
}

TEST(HudsonRecords, BaseInfoAndIndexRoundTrip) {
  std::vector<std::uint8_t> b(kBaseInfoSize);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
  BaseInfo info = DecodeBaseInfo(b);
  EXPECT_EQ(info.lowMsg, b[0] | b[1] << 8);
  // The counts start at byte 6 with two bytes each, so index 199 is at 6 + 2 x 199 = 404.
  EXPECT_EQ(info.activeOnBoard[199], b[404] | b[405] << 8);
  std::vector<std::uint8_t> again(kBaseInfoSize);
  EncodeBaseInfo(info, again);
  EXPECT_EQ(again, b);

  std::vector<std::uint8_t> idx{0xFF, 0xFF, 200};
  MsgIndexEntry e = DecodeMsgIndexEntry(idx);
  EXPECT_EQ(e.msgNum, kDeletedMsgNum);
  EXPECT_EQ(e.board, 200);
}

TEST(HudsonRecords, StringsAreCutToTheirRoomWithZerosAfter) {
  MsgToIndexEntry e{std::string(40, 'N')};
  std::vector<std::uint8_t> b(kMsgToIndexEntrySize, 0xEE);
  EncodeMsgToIndexEntry(e, b);
  EXPECT_EQ(b[0], 35);
  EXPECT_EQ(DecodeMsgToIndexEntry(b).whoTo, std::string(35, 'N'));
  // Encodes over the buffer that still holds 35 letters, so the zeros after AB must really be
  // written.
  EncodeMsgToIndexEntry({"AB"}, b);
  EXPECT_EQ(b, (std::vector<std::uint8_t>{2, 'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  TextBlock block;
  block.length = 3;
  block.text[0] = 'a';
  block.text[1] = 'b';
  block.text[2] = 'c';
  block.text[3] = 'z';  // beyond the length: not text
  std::vector<std::uint8_t> tb(kTextBlockSize);
  EncodeTextBlock(block, tb);
  EXPECT_EQ(TextOf(DecodeTextBlock(tb)), "abc");
}

}  // namespace
