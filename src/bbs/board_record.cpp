/*
 * Answers questions about boards straight from the bytes of a board file: whether a board is
 * local, why not, and which ones are. Every lookup goes through RecordOf, which settles whether
 * the number means a position or an area number, then decodes that one record. BoardNumbers makes
 * the same choice when listing, so the two must change together. Nothing is kept between calls,
 * and a partial record at the end is ignored.
 */
#include "bbs/board_record.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "bbs/bytes.h"

namespace bbs {
namespace {

BoardFound KindOf(const BoardRecord& record) {
  // JAM comes before the type, since a JAM area may also carry type 0 and would pass for a local
  // board.
  if (record.jam) return BoardFound::kJamArea;
  return record.type == kLocalBoard ? BoardFound::kLocal : BoardFound::kNotLocal;
}

// One nonzero number makes the whole file numbered by area. With no records the answer is true,
// and the lookup by position then finds nothing.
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
  // 1.x returns early, leaving areaNumber and jam at their defaults.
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

namespace {

// Board n's record, by position or by area number as the file numbers its boards.
std::optional<BoardRecord> RecordOf(std::span<const std::uint8_t> bytes, int board, RaGeneration generation) {
  // Without this, board 0 would match a 2.x record whose area number is 0.
  if (board < 1) return std::nullopt;
  const std::size_t size = BoardRecordSizeOf(generation);
  const std::size_t records = bytes.size() / size;
  const auto recordAt = [&](std::size_t i) {
    return DecodeBoardRecord(bytes.subspan(i * size, size), generation);
  };
  const std::size_t position = static_cast<std::size_t>(board) - 1;
  // With area numbers 0 and 7, board 7 is the second record and board 2 is not found, though
  // position 2 exists.
  if (generation == RaGeneration::kRa1 || AllAreaNumbersZero(bytes, records)) {
    if (position < records) return recordAt(position);
    return std::nullopt;
  }
  for (std::size_t i = 0; i < records; ++i)
    if (GetU16le(bytes, i * size + ra2_board::kAreaNumber) == board) return recordAt(i);
  return std::nullopt;
}

// The board numbers the file holds, in order: positions, or its area numbers.
std::vector<int> BoardNumbers(std::span<const std::uint8_t> bytes, RaGeneration generation) {
  const std::size_t records = bytes.size() / BoardRecordSizeOf(generation);
  std::vector<int> numbers;
  const bool positional = generation == RaGeneration::kRa1 || AllAreaNumbersZero(bytes, records);
  for (std::size_t i = 0; i < records; ++i)
    numbers.push_back(positional ? static_cast<int>(i) + 1
                                 : GetU16le(bytes, i * ra2_board::kSize + ra2_board::kAreaNumber));
  // Area numbers may be out of order or repeated; the runs in LocalBoardsText need them ascending
  // and single.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace

BoardFound FindBoard(std::span<const std::uint8_t> bytes, int board, RaGeneration generation) {
  std::optional<BoardRecord> record = RecordOf(bytes, board, generation);
  return record ? KindOf(*record) : BoardFound::kNotFound;
}

std::string WhyNotLocal(std::span<const std::uint8_t> bytes, int board, RaGeneration generation) {
  std::optional<BoardRecord> record = RecordOf(bytes, board, generation);
  if (!record) {
    const std::size_t records = bytes.size() / BoardRecordSizeOf(generation);
    return "no board of it (it holds " + std::to_string(records) + (records == 1 ? " board)" : " boards)");
  }
  if (record->jam) return "a JAM area";
  if (record->type == kLocalBoard) return "";
  if (generation == RaGeneration::kRa1) return "an echo or net mail board (type " + std::to_string(record->type) + ")";
  switch (record->type) {
    case 1: return "a net mail area";
    case 2: return "an echo mail area";
    case 3: return "an Internet mail area";
    case 4: return "a newsgroup area";
    default: return "an area of type " + std::to_string(record->type) + ", not a local one";
  }
}

std::string LocalBoardsText(std::span<const std::uint8_t> bytes, RaGeneration generation) {
  std::vector<int> local;
  // Looking each number up again judges a repeated one by its first record, as FindBoard does.
  for (int n : BoardNumbers(bytes, generation))
    if (n >= 1 && FindBoard(bytes, n, generation) == BoardFound::kLocal) local.push_back(n);
  // Runs of numbers one after another as "3-5".
  std::string text;
  // For 1, 3, 4, 5 the first pass writes "1"; the second moves j to the 5, writes "3-5" and ends
  // the loop.
  for (std::size_t i = 0; i < local.size();) {
    std::size_t j = i;
    while (j + 1 < local.size() && local[j + 1] == local[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(local[i]);
    if (j > i) text += "-" + std::to_string(local[j]);
    i = j + 1;
  }
  return text.empty() ? "none" : text;
}

}  // namespace bbs
