// The records of a Hudson message base. Little-endian throughout; every word unsigned.
// A short string of n is a length byte followed by room for n characters.
//
// msginfo.bbs: one BaseInfo, 406 bytes at offset 0
//   off size field          form
//     0    2 lowMsg         word      lowest message number
//     2    2 highMsg        word      highest message number
//     4    2 totalActive    word      messages in the base
//     6  400 activeOnBoard  200 words messages on board b at 6 + 2 * (b - 1)
//
// msghdr.bbs: MsgHeader, 187 bytes each
//   off size field          form
//     0    2 msgNum         word      message number
//     2    2 prevReply      word
//     4    2 nextReply      word
//     6    2 timesRead      word
//     8    2 startBlock     word      first text block in msgtxt.bbs
//    10    2 numBlocks      word      consecutive text blocks of the message
//    12    2 destNet        word
//    14    2 destNode       word
//    16    2 origNet        word
//    18    2 origNode       word
//    20    1 destZone       byte
//    21    1 origZone       byte
//    22    2 cost           word
//    24    1 msgAttr        byte      0x08 private, 0x40 local, ...
//    25    1 netAttr        byte
//    26    1 board          byte      1..200
//    27    6 postTime       short string of 5  "hh:mm"
//    33    9 postDate       short string of 8  "mm-dd-yy"
//    42   36 whoTo          short string of 35
//    78   36 whoFrom        short string of 35
//   114   73 subject        short string of 72
//
// msgidx.bbs: MsgIndexEntry, 3 bytes each (msgNum 0xFFFF marks a deleted message)
//     0    2 msgNum         word
//     2    1 board          byte
//
// msgtoidx.bbs: MsgToIndexEntry, 36 bytes each
//     0   36 whoTo          short string of 35
//
// msgtxt.bbs: TextBlock, 256 bytes each
//     0    1 length         byte      characters in use, 0..255
//     1  255 text           bytes     the characters, then zero bytes
//
// Record k of msghdr.bbs, msgidx.bbs and msgtoidx.bbs describe the same message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bbs {

inline constexpr std::size_t kBaseInfoSize = 406;
inline constexpr std::size_t kMsgHeaderSize = 187;
inline constexpr std::size_t kMsgIndexEntrySize = 3;
inline constexpr std::size_t kMsgToIndexEntrySize = 36;
inline constexpr std::size_t kTextBlockSize = 256;
inline constexpr std::size_t kTextBlockRoom = 255;
inline constexpr int kBoardCount = 200;

inline constexpr std::uint8_t kAttrPrivate = 0x08;
inline constexpr std::uint8_t kAttrLocal = 0x40;
inline constexpr std::uint16_t kDeletedMsgNum = 0xFFFF;

struct BaseInfo {
  std::uint16_t lowMsg = 0, highMsg = 0, totalActive = 0;
  std::array<std::uint16_t, kBoardCount> activeOnBoard{};  // board 1 first
};

struct MsgHeader {
  std::uint16_t msgNum = 0, prevReply = 0, nextReply = 0, timesRead = 0;
  std::uint16_t startBlock = 0, numBlocks = 0;
  std::uint16_t destNet = 0, destNode = 0, origNet = 0, origNode = 0;
  std::uint8_t destZone = 0, origZone = 0;
  std::uint16_t cost = 0;
  std::uint8_t msgAttr = 0, netAttr = 0, board = 0;
  std::string postTime, postDate, whoTo, whoFrom, subject;
};

struct MsgIndexEntry {
  std::uint16_t msgNum = 0;
  std::uint8_t board = 0;
};

struct MsgToIndexEntry {
  std::string whoTo;
};

struct TextBlock {
  std::uint8_t length = 0;
  std::array<std::uint8_t, kTextBlockRoom> text{};
};

// Decoders read exactly the record's size from the front of the span (which must hold it).
BaseInfo DecodeBaseInfo(std::span<const std::uint8_t> bytes);
MsgHeader DecodeMsgHeader(std::span<const std::uint8_t> bytes);
MsgIndexEntry DecodeMsgIndexEntry(std::span<const std::uint8_t> bytes);
MsgToIndexEntry DecodeMsgToIndexEntry(std::span<const std::uint8_t> bytes);
TextBlock DecodeTextBlock(std::span<const std::uint8_t> bytes);

// Encoders write the whole record into the front of the span; strings are cut to their
// room and the bytes after them are zero.
void EncodeBaseInfo(const BaseInfo& info, std::span<std::uint8_t> bytes);
void EncodeMsgHeader(const MsgHeader& header, std::span<std::uint8_t> bytes);
void EncodeMsgIndexEntry(const MsgIndexEntry& entry, std::span<std::uint8_t> bytes);
void EncodeMsgToIndexEntry(const MsgToIndexEntry& entry, std::span<std::uint8_t> bytes);
void EncodeTextBlock(const TextBlock& block, std::span<std::uint8_t> bytes);

// The characters a block holds (its length, cut to 255).
std::string TextOf(const TextBlock& block);

}  // namespace bbs
