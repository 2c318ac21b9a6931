/*
 * Looks up message boards in made-up and real board files and checks whether each is local, not
 * local, a JAM area or not found. The two generations differ in how a board number leads to a
 * record: in the older one it is the position, counted from 1, while in the newer one it can be an
 * area number stored in the record.
 */
#include "bbs/board_record.h"

#include <gtest/gtest.h>

#include "support/bbs_fixture.h"
#include "support/real_files.h"

namespace {

using bbs::BoardFound;
using bbs::RaGeneration;
using testing_support::Bytes;
using testing_support::Ra2Board;

TEST(BoardRecord, Ra1BoardIsTheRecordAtItsPosition) {
  // The numbers are the board types in file order. Type 0 is local, and types 1 and 2 are not.
  Bytes boards = testing_support::MakeBoards({0, 1, 2, 0});
  EXPECT_EQ(bbs::FindBoard(boards, 1, RaGeneration::kRa1), BoardFound::kLocal);
  EXPECT_EQ(bbs::FindBoard(boards, 2, RaGeneration::kRa1), BoardFound::kNotLocal);
  EXPECT_EQ(bbs::FindBoard(boards, 3, RaGeneration::kRa1), BoardFound::kNotLocal);
  EXPECT_EQ(bbs::FindBoard(boards, 4, RaGeneration::kRa1), BoardFound::kLocal);
  EXPECT_EQ(bbs::FindBoard(boards, 5, RaGeneration::kRa1), BoardFound::kNotFound);
  EXPECT_EQ(bbs::FindBoard(boards, 0, RaGeneration::kRa1), BoardFound::kNotFound);
  // A board whose record the file ends inside has no record.
  boards.resize(128 * 3 + 100);
  EXPECT_EQ(bbs::FindBoard(boards, 4, RaGeneration::kRa1), BoardFound::kNotFound);
  EXPECT_EQ(bbs::DecodeBoardRecord(boards, RaGeneration::kRa1).name, "Board 1");
}

TEST(BoardRecord, Ra2BoardIsFoundByPositionOrByAreaNumber) {
  struct Case {
    const char* what;
    std::vector<Ra2Board> boards;
    int board;
    BoardFound found;
  };
  // Each board is written as area number, type and JAM mark. One non-zero area number turns the
  // whole file to lookup by number: with 7 and 2 stored, board 1 is not found although a first
  // record exists. The JAM mark goes before the type, so even a type 0 area is not reported as
  // local.
  const Case cases[] = {
      {"all area numbers 0: by position", {{0, 1}, {0, 0}, {0, 2}}, 2, BoardFound::kLocal},
      {"all area numbers 0: echo mail", {{0, 1}, {0, 0}, {0, 2}}, 3, BoardFound::kNotLocal},
      {"all area numbers 0: past the end", {{0, 0}, {0, 0}}, 3, BoardFound::kNotFound},
      {"by area number, not position", {{7, 1}, {2, 0}, {1, 2}}, 2, BoardFound::kLocal},
      {"by area number: echo mail at position 2", {{7, 1}, {2, 0}, {1, 2}}, 1, BoardFound::kNotLocal},
      {"no record has the area number", {{7, 0}, {2, 0}}, 1, BoardFound::kNotFound},
      {"a JAM area, whatever its type", {{0, 0, true}}, 1, BoardFound::kJamArea},
      {"a local JAM area by area number", {{5, 0}, {9, 0, true}}, 9, BoardFound::kJamArea},
      {"a JAM echo area", {{0, 2, true}}, 1, BoardFound::kJamArea},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bbs::FindBoard(testing_support::MakeRa2Boards(c.boards), c.board, RaGeneration::kRa2), c.found);
  }
}

TEST(BoardRecord, Ra2RecordDecodes) {
  // 300 does not fit in one byte, so this checks both bytes of the area number.
  Bytes b = testing_support::MakeRa2Boards({{300, 2, true}});
  bbs::BoardRecord r = bbs::DecodeBoardRecord(b, RaGeneration::kRa2);
  EXPECT_EQ(r.areaNumber, 300);
  EXPECT_EQ(r.name, "Area 1");
  EXPECT_EQ(r.type, 2);
  EXPECT_TRUE(r.jam);
}

TEST(BoardRecord, TheRealMessagesRaHasBoard1LocalAnd21_50_100Jam) {
  std::optional<Bytes> boards = testing_support::RealBbsFile("MESSAGES.RA");
  if (!boards) GTEST_SKIP() << testing_support::kNoRealFiles;
  // 200 records of 224 bytes each, which makes board 200 the last one found and 201 the first one
  // missing.
  ASSERT_EQ(boards->size(), 200u * 224u);
  EXPECT_EQ(bbs::FindBoard(*boards, 1, RaGeneration::kRa2), BoardFound::kLocal);
  for (int board : {21, 50, 100}) {
    SCOPED_TRACE(board);
    EXPECT_EQ(bbs::FindBoard(*boards, board, RaGeneration::kRa2), BoardFound::kJamArea);
  }
  // Board 21 is at index 20, so its record starts at byte 20 x 224 = 4480.
  EXPECT_EQ(bbs::DecodeBoardRecord(std::span<const std::uint8_t>(*boards).subspan(20 * 224), RaGeneration::kRa2).name,
            "JAM Announcements");
  EXPECT_EQ(bbs::FindBoard(*boards, 200, RaGeneration::kRa2), BoardFound::kLocal);
  EXPECT_EQ(bbs::FindBoard(*boards, 201, RaGeneration::kRa2), BoardFound::kNotFound);
}

}  // namespace
