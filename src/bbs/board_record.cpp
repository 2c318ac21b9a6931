/*
 * Decodes board records of either generation and answers what kind of board a number stands for.
 * The generation fixes the record size and offsets, and FindBoard picks a record by position or by
 * area number before classifying it. Nothing is kept between calls.
 */
#include "bbs/board_record.h"

#include "bbs/bytes.h"

namespace bbs {
namespace {

// The JAM flag is tested first, so a JAM area of type 0 is not taken for a local board.
BoardFound KindOf(const BoardRecord& record) {
  if (record.jam) return BoardFound::kJamArea;
  return record.type == kLocalBoard ? BoardFound::kLocal : BoardFound::kNotLocal;
}

// With no whole record this is true, and the position lookup then finds nothing.
bool AllAreaNumbersZero(std::span<const std::uint8_t> bytes, std::size_t records) {
  for (std::size_t i = 0; i < records; ++i)
    if (GetU16le(bytes, i * ra2_board::kSize + ra2_board::kAreaNumber) != 0) return false;
  return true;
}

}  // namespace

std::size_t BoardRecordSizeOf(RaGeneration generation) {
  return generation == RaGeneration::kRa2 ? ra2_board::kSize : ra1_board::kSize;
}

BoardRecord DecodeBoardRecord(std::span<const std::uint8_t> b, RaGeneration generation) {
  BoardRecord r;
  if (generation == RaGeneration::kRa1) {
    r.name = GetShortString(b, ra1_board::kName, kBoardNameRoom);
    r.type = b[ra1_board::kType];
    return r;
  }
  r.areaNumber = GetU16le(b, ra2_board::kAreaNumber);
  r.name = GetShortString(b, ra2_board::kName, kBoardNameRoom);
  r.type = b[ra2_board::kType];
  r.jam = (b[ra2_board::kAttribute] & ra2_board::kJamArea) != 0;
  return r;
}

BoardFound FindBoard(std::span<const std::uint8_t> bytes, int board, RaGeneration generation) {
  // Board 0 would otherwise match a 2.x record whose area number is 0.
  if (board < 1) return BoardFound::kNotFound;
  const std::size_t size = BoardRecordSizeOf(generation);
  // The division drops a partial last record: 500 bytes of 2.x give 2 records.
  const std::size_t records = bytes.size() / size;
  const auto recordAt = [&](std::size_t i) {
    return DecodeBoardRecord(bytes.subspan(i * size, size), generation);
  };
  const std::size_t position = static_cast<std::size_t>(board) - 1;
  if (generation == RaGeneration::kRa1 || AllAreaNumbersZero(bytes, records))
    return position < records ? KindOf(recordAt(position)) : BoardFound::kNotFound;
  for (std::size_t i = 0; i < records; ++i)
    if (GetU16le(bytes, i * size + ra2_board::kAreaNumber) == board) return KindOf(recordAt(i));
  return BoardFound::kNotFound;
}

}  // namespace bbs
