/*
 * These tests open, write and close an activity log on a fake platform and compare the whole file
 * with the expected bytes. Most use a clock that advances at each reading, so the times in the
 * file also show how often the clock was read. The steps run in order and halt at the first one
 * that returns a Stop, which EndCode turns into a number, with -1 for none. The last tests make
 * the platform refuse an operation and check the resulting code and, where a log existed, that its
 * contents survived.
 */
#include "output/activity_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <initializer_list>

#include "../accounting/accounting_fixture.h"

namespace {

using namespace accounting_test;

// A clock that moves on one second at every reading, so each text is its own reading.
class TickingPlatform : public testing_support::FakePlatform {
 public:
  // Returns the time as it stood and then steps it, so the first reading is 09:05:03 and the
  // second 09:05:04. Code that read the clock twice for one line would show up as a wrong second.
  platform::DateTime Now() override {
    platform::DateTime t = now;
    if (++now.second == 60) {
      now.second = 0;
      ++now.minute;
    }
    return t;
  }
};

// The platform is declared before the log because members are initialised in that order, and the
// log is built from the platform.
struct LogRun {
  TickingPlatform plat;
  output::ActivityLog log{plat, plat, kLogFile};
  std::string Log() const { return Text(plat.Data(kLogFile)); }
};

// The steps in turn, until one ends the night.
platform::Stop InTurn(std::initializer_list<std::function<platform::Stop()>> steps) {
  // The steps come as functions, not as results: otherwise all of them would already have run
  // before the first Stop could be seen.
  for (const auto& step : steps)
    if (platform::Stop stop = step()) return stop;
  return std::nullopt;
}

TEST(ActivityLog, CreatedWithHeaderWhenMissing) {
  LogRun r;
  ASSERT_EQ(EndCode(InTurn({[&] { return r.log.Open(); },
                         [&] { return r.log.Close(); }})), -1);
  // Date and time are one reading of the clock.
  EXPECT_EQ(r.Log(), "\xFE Tolvane v1.1  log file, created 07-Mar-90  09:05:03\r\n\r\n");
  EXPECT_TRUE(r.plat.open.empty());
}

TEST(ActivityLog, ExistingLogIsAppendedWithoutHeader) {
  // An empty file counts as an existing log too, so it gets no header.
  for (std::string old : {std::string(), std::string("> old line\r\n")}) {
    LogRun r;
    r.plat.Put(kLogFile, std::vector<std::uint8_t>(old.begin(), old.end()));
    ASSERT_EQ(EndCode(InTurn({[&] { return r.log.Open(); },
                           [&] { return r.log.LogDerating(12, "JOHN SMITH"); },
                           [&] { return r.log.Close(); }})), -1);
    // The line shows the clock's first reading, so opening an existing log does not read the
    // clock.
    EXPECT_EQ(r.Log(), old + "> 07-Mar-90 09:05:03  User   12 :- JOHN SMITH has been de-rated.\r\n");
  }
}

TEST(ActivityLog, EndOfFileMarkAmongTheLast128BytesIsCut) {
  LogRun r;
  std::string body(300, 'x');
  body += "\r\n";
  // The file has 308 bytes, so its last 128 start at offset 180, and the first mark at 302 lies
  // among them. The cut is made at that mark and not at the second one, otherwise "junk" would
  // remain in front of the new line.
  std::string old = body + "\x1A" + "junk\x1A";
  r.plat.Put(kLogFile, std::vector<std::uint8_t>(old.begin(), old.end()));
  ASSERT_EQ(EndCode(InTurn({[&] { return r.log.Open(); },
                         [&] { return r.log.LogDerating(1, "A"); },
                         [&] { return r.log.Close(); }})), -1);
  EXPECT_EQ(r.Log(), body + "> 07-Mar-90 09:05:03  User    1 :- A has been de-rated.\r\n");
}

TEST(ActivityLog, MarkBeforeTheLast128BytesStays) {
  LogRun r;
  // 201 bytes: the last 128 start at offset 73, so the mark at offset 0 is out of reach and stays
  // as ordinary content.
  std::string old = "\x1A" + std::string(200, 'y');
  r.plat.Put(kLogFile, std::vector<std::uint8_t>(old.begin(), old.end()));
  ASSERT_EQ(EndCode(InTurn({[&] { return r.log.Open(); },
                         [&] { return r.log.Close(); }})), -1);
  EXPECT_EQ(r.Log(), old);
}

TEST(ActivityLog, TwoDeratingsGetTheirOwnClockReadings) {
  LogRun r;
  r.plat.Put(kLogFile, {});
  ASSERT_EQ(EndCode(InTurn({[&] { return r.log.Open(); },
                         [&] { return r.log.LogDerating(3, "FIRST"); },
                         [&] { return r.log.LogDerating(4, "SECOND"); },
                         [&] { return r.log.Close(); }})), -1);
  EXPECT_EQ(r.Log(),
            "> 07-Mar-90 09:05:03  User    3 :- FIRST has been de-rated.\r\n"
            "> 07-Mar-90 09:05:04  User    4 :- SECOND has been de-rated.\r\n");
}

// Created and written across midnight: the header and each line take date and time from
// one reading, so none shows the next day with the old day's 23:59.
TEST(ActivityLog, LinesAcrossMidnightKeepTheirDay) {
  // The plain platform is used here because the readings come from a fixed list that changes the
  // day.
  testing_support::FakePlatform plat;
  std::vector<platform::DateTime> readings{
      {1990, 3, 7, 23, 59, 59}, {1990, 3, 8, 0, 0, 0}, {1990, 3, 8, 0, 0, 1}, {1990, 3, 8, 0, 0, 2},
      {1990, 3, 8, 0, 0, 3}};
  std::size_t next = 0;
  // Hands out the readings in order and repeats the last one when they run out. The header and
  // three lines use four; an extra reading anywhere would move the later lines on by a second.
  plat.clock = [&] { return readings[std::min(next++, readings.size() - 1)]; };
  output::ActivityLog log{plat, plat, kLogFile};
  ASSERT_EQ(EndCode(InTurn({[&] { return log.Open(); },
                         [&] { return log.LogDerating(3, "FIRST"); },
                         [&] { return log.LogLeftOnline(4, "SECOND", 2); },
                         [&] { return log.LogMerged(5, "THIRD"); },
                         [&] { return log.Close(); }})), -1);
  EXPECT_EQ(Text(plat.Data(kLogFile)),
            "\xFE Tolvane v1.1  log file, created 07-Mar-90  23:59:59\r\n\r\n"
            "> 08-Mar-90 00:00:00  User    3 :- FIRST has been de-rated.\r\n"
            "> 08-Mar-90 00:00:01  User    4 :- SECOND is online on node 2: left for the next night\r\n"
            "> 08-Mar-90 00:00:02  User    5 :- THIRD was changed by another program; merged.\r\n");
}

TEST(ActivityLog, NumberRightAlignedInFour) {
  platform::DateTime t{1990, 3, 7, 9, 5, 3};
  // Shorter numbers are padded on the left to four places. Longer ones are not cut: 10000 takes
  // five and pushes the rest of the line along.
  const std::pair<std::int32_t, const char*> cases[] = {
      {1, "   1"}, {9, "   9"}, {10, "  10"}, {99, "  99"}, {100, " 100"},
      {999, " 999"}, {1000, "1000"}, {9999, "9999"}, {10000, "10000"}, {39999, "39999"}};
  // The text is built without a log or a file. It has no line ending, which comes in when the log
  // writes it.
  for (auto [n, text] : cases)
    EXPECT_EQ(output::DatedLine(t, output::DeratingText(n, "N")),
              std::string("> 07-Mar-90 09:05:03  User ") + text + " :- N has been de-rated.");
}

TEST(ActivityLog, ReadOnlyLogShowsTheUsageScreen) {
  LogRun r;
  // The file exists but may not be written, so opening ends with 6 and must leave the old bytes
  // alone.
  r.plat.Put(kLogFile, {'o', 'l', 'd'}, /*readOnly=*/true);
  EXPECT_EQ(EndCode(r.log.Open()), 6);
  EXPECT_EQ(Text(r.plat.Data(kLogFile)), "old");
}

TEST(ActivityLog, LogThatCannotBeCreatedShowsTheUsageScreen) {
  LogRun r;
  // The hook gets the operation's description and returns the error to fail with, or 0 to let it
  // pass. rfind with position 0 matches only at the start, so only operations that begin with
  // "Create" fail.
  r.plat.failWhen = [](const std::string& op) { return op.rfind("Create", 0) == 0 ? EACCES : 0; };
  EXPECT_EQ(EndCode(r.log.Open()), 6);
}

TEST(ActivityLog, UnreadableExistingLogIsNeverReplaced) {
  LogRun r;
  r.plat.Put(kLogFile, {'o', 'l', 'd'});
  // A log that exists but cannot be read must not be mistaken for a missing one, since creating it
  // anew would wipe out "old".
  r.plat.failWhen = [](const std::string& op) { return op.rfind("OpenForReading", 0) == 0 ? EACCES : 0; };
  EXPECT_EQ(EndCode(r.log.Open()), 6);
  EXPECT_EQ(Text(r.plat.Data(kLogFile)), "old");
}

TEST(ActivityLog, FailedWriteIsAnUnexpectedFailure) {
  LogRun r;
  r.plat.Put(kLogFile, {});
  EXPECT_EQ(EndCode(r.log.Open()), -1);
  // Set after Open, so it affects only the line written next. That line is longer than 10 bytes,
  // and the partial write is reported as ENOSPC, a disk that is full.
  r.plat.shortWriteLimit = 10;
  EXPECT_EQ(EndCode(r.log.LogDerating(1, "A")), ENOSPC);
  // Lifted so that the second failure comes from the hook alone. Its EIO arrives unchanged as the
  // end code.
  r.plat.shortWriteLimit.reset();
  r.plat.failWhen = [](const std::string& op) { return op.rfind("Write", 0) == 0 ? EIO : 0; };
  EXPECT_EQ(EndCode(r.log.LogDerating(1, "A")), EIO);
}

}  // namespace
