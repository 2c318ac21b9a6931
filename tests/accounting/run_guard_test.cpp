#include "accounting/run_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "accounting_fixture.h"

namespace {

using namespace accounting_test;
using platform::DateTime;

TEST(RunGuard, WindowMonthAndYearRules) {
  struct Case {
    const char* what;
    DateTime stamp, now;
    bool refused;
  };
  const Case cases[] = {
      {"86340 s later", {1990, 3, 10, 2, 0, 0}, {1990, 3, 11, 1, 59, 0}, true},
      {"86341 s later", {1990, 3, 10, 2, 0, 0}, {1990, 3, 11, 1, 59, 1}, false},
      {"25 hours later", {1990, 3, 10, 18, 0, 0}, {1990, 3, 11, 19, 0, 0}, false},
      {"23 hours later", {1990, 3, 10, 19, 0, 0}, {1990, 3, 11, 18, 0, 0}, true},
      {"the same second", {1990, 3, 10, 19, 0, 0}, {1990, 3, 10, 19, 0, 0}, true},
      {"next month, two hours later", {1990, 1, 31, 23, 0, 0}, {1990, 2, 1, 1, 0, 0}, false},
      {"same month of the next year, earlier day", {1990, 1, 20, 0, 0, 0}, {1991, 1, 10, 0, 0, 0}, true},
      {"stamp in the future", {1990, 3, 12, 0, 0, 0}, {1990, 3, 11, 0, 0, 0}, true},
      {"future stamp, more than the window on", {1990, 3, 1, 12, 0, 0}, {1990, 3, 2, 12, 0, 0}, false},
      {"unreadable stamp (month 0)", {}, {1990, 3, 1, 0, 0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(accounting::RunRefused(c.stamp, c.now), c.refused) << c.what;
}

// The first second a refused run is allowed: the first second RunRefused lets through.
TEST(RunGuard, EarliestRunAllowed) {
  struct Case {
    const char* what;
    DateTime stamp, now, allowed;
  };
  const Case cases[] = {
      {"within the month", {1990, 3, 10, 2, 0, 0}, {1990, 3, 10, 12, 0, 0}, {1990, 3, 11, 1, 59, 1}},
      {"an odd second", {1990, 3, 10, 23, 59, 58}, {1990, 3, 11, 0, 0, 0}, {1990, 3, 11, 23, 58, 59}},
      {"the month's last day", {1990, 4, 29, 12, 0, 0}, {1990, 4, 29, 13, 0, 0}, {1990, 4, 30, 11, 59, 1}},
      {"past the month's end", {1990, 4, 30, 12, 0, 0}, {1990, 4, 30, 13, 0, 0}, {1990, 5, 1, 0, 0, 0}},
      {"February of a leap year", {1992, 2, 28, 6, 0, 0}, {1992, 2, 28, 7, 0, 0}, {1992, 2, 29, 5, 59, 1}},
      {"February of a common year", {1990, 2, 28, 6, 0, 0}, {1990, 2, 28, 7, 0, 0}, {1990, 3, 1, 0, 0, 0}},
      {"December", {1990, 12, 31, 12, 0, 0}, {1990, 12, 31, 13, 0, 0}, {1991, 1, 1, 0, 0, 0}},
      {"a stamp in the future", {1990, 3, 12, 0, 0, 0}, {1990, 3, 11, 0, 0, 0}, {1990, 3, 12, 23, 59, 1}},
      {"a stamp of last year's month", {1989, 1, 20, 8, 0, 0}, {1990, 1, 10, 0, 0, 0}, {1990, 1, 21, 7, 59, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(accounting::RunRefused(c.stamp, c.now));
    EXPECT_EQ(accounting::EarliestRunAllowed(c.stamp, c.now), c.allowed);
    // One second earlier in the same month is still refused.
    DateTime before = c.allowed;
    if (before.day > 1 || before.hour + before.minute + before.second > 0) {
      --before.second;
      if (before.second < 0) before.second = 59, --before.minute;
      if (before.minute < 0) before.minute = 59, --before.hour;
      if (before.hour < 0) before.hour = 23, --before.day;
      EXPECT_TRUE(accounting::RunRefused(c.stamp, before));
    }
    EXPECT_FALSE(accounting::RunRefused(c.stamp, c.allowed));
  }
}

struct GuardRun : FakeRun {
  accounting::StateFile state{plat, plat, plat, plan.bbsDirectory};
  accounting::UserFiles users{plat, plan.config.msgBasePath, bbs::UserCodecFor(plan.config.generation)};
  void StateFile(const DateTime& stamp) {
    plat.Put(kStateFile, {});
    plat.files[testing_support::FakePlatform::Key(kStateFile)].modified = stamp;
  }
  const testing_support::FakeFile& State() const {
    return plat.files.at(testing_support::FakePlatform::Key(kStateFile));
  }
  int Guard() {
    if (platform::Stop stop = state.ReadStamp()) return EndCode(stop);
    if (platform::Stop stop = users.Open()) return EndCode(stop);
    return EndCode(accounting::CheckRunGuard(state, plat, plat));
  }
};

TEST(RunGuard, FirstRunCreatesAHiddenStateFileAndIsNeverRefused) {
  GuardRun r;
  r.plat.Put(kUsersBbs, {});
  EXPECT_EQ(r.Guard(), -1);
  EXPECT_TRUE(r.state.Created());
  EXPECT_TRUE(r.State().hidden);
  EXPECT_TRUE(r.State().data.empty());
  // The stamp is the moment of creation, its seconds rounded down to even; a stamp that
  // close to the clock would refuse any run but the one that made it.
  EXPECT_EQ(r.state.Stamp(), (DateTime{1990, 3, 7, 9, 5, 2}));
  EXPECT_TRUE(accounting::RunRefused(r.state.Stamp(), r.plat.now));
}

// The report is shown as the night shows it, with the user file closed after it.
TEST(RunGuard, RecentRunIsRefusedWithTheReportAndTheUserFileClosed) {
  GuardRun r;
  r.plat.Put(kUsersBbs, {});
  r.StateFile({1990, 3, 6, 9, 10, 0});  // the clock stands at 7 March 09:05:03
  run::Night night(r.plat, r.plan);
  EXPECT_EQ(night.End(night.Prepare()), 7);
  const std::string m = "\xE2\x96\xA0";
  EXPECT_NE(r.plat.consoleOutput.find(
                m + " Error; Trying to run within 24 hours of last operation!\n\n" + m +
                " Tolvane requires at least 24 hours between\n" + m +
                " each run, this safeguards against false \n" + m +
                " accountancy and users being debited prematurly\n\n" + m +
                " Use /O option on command line to overide\n\n"),
            std::string::npos)
      << r.plat.consoleOutput;
  EXPECT_TRUE(r.plat.NothingOpenBut(kStateFile));
  EXPECT_EQ(r.State().modified, (DateTime{1990, 3, 6, 9, 10, 0}));
}

TEST(RunGuard, UnreadableStampNeverRefuses) {
  GuardRun r;
  r.plat.Put(kUsersBbs, {});
  r.StateFile(r.plat.now);
  r.plat.failWhen = [](const std::string& op) { return op.rfind("ModificationTime", 0) == 0 ? EIO : 0; };
  EXPECT_EQ(r.Guard(), -1);
  EXPECT_EQ(r.state.Stamp().month, 0);
}

// A state file that cannot be opened or created (a link in its place among them) is the
// usage screen; one that is not a regular file says so on standard error.
TEST(RunGuard, StateFileThatCannotBeCreatedShowsTheUsageScreen) {
  GuardRun r;
  r.plat.failWhen = [](const std::string& op) { return op.rfind("OpenOrCreate", 0) == 0 ? EROFS : 0; };
  EXPECT_EQ(EndCode(r.state.ReadStamp()), 6);
  EXPECT_TRUE(r.plat.open.empty());
  GuardRun linked;
  linked.StateFile({1990, 1, 1, 0, 0, 0});
  linked.plat.files[testing_support::FakePlatform::Key(kStateFile)].link = true;
  EXPECT_EQ(EndCode(linked.state.ReadStamp()), 6);
  GuardRun fifo;
  fifo.StateFile({1990, 1, 1, 0, 0, 0});
  fifo.plat.files[testing_support::FakePlatform::Key(kStateFile)].notRegular = true;
  platform::Stop stop = fifo.state.ReadStamp();
  EXPECT_EQ(EndCode(stop), 6);
  EXPECT_EQ(stop->errorLine, kStateFile + std::string(" is not a regular file"));
}

// The stamp is read once the lock is held; a lock another night holds is waited for,
// 30 seconds counted in tries, then the report for 14 naming the file.
TEST(RunGuard, SecondNightWaitsForTheLockThenEndsWith14) {
  for (int busyTries : {3, 1000}) {
    SCOPED_TRACE(busyTries);
    GuardRun r;
    r.StateFile({1990, 1, 1, 0, 0, 0});
    int tries = 0;
    r.plat.failWhen = [&](const std::string& op) {
      if (op.rfind("TryLock", 0) != 0) return 0;
      return ++tries <= busyTries ? EAGAIN : 0;
    };
    platform::Stop stop = r.state.ReadStamp();
    if (busyTries == 3) {
      EXPECT_EQ(EndCode(stop), -1);
      EXPECT_EQ(r.plat.sleeps, std::vector<int>(3, 100));
      auto lock = std::find(r.plat.log.begin(), r.plat.log.end(), "TryLock " + testing_support::FakePlatform::Key(kStateFile) + " 0 0");
      auto read = std::find(r.plat.log.begin(), r.plat.log.end(), "ModificationTime " + testing_support::FakePlatform::Key(kStateFile));
      EXPECT_LT(lock, read);
      EXPECT_FALSE(r.plat.open.empty());  // held, with its lock, to the end of the night
    } else {
      EXPECT_EQ(EndCode(stop), 14);
      EXPECT_EQ(r.plat.sleeps.size(), 300u);
      EXPECT_NE(stop->errorLine.find(kStateFile), std::string::npos) << stop->errorLine;
    }
  }
}

// Renewed and set back through the descriptor held since the stamp was read.
TEST(RunGuard, RefreshRenewsTheStampAndSetBackRestoresIt) {
  GuardRun r;
  r.StateFile({1990, 1, 1, 0, 0, 0});
  ASSERT_EQ(EndCode(r.state.ReadStamp()), -1);
  EXPECT_EQ(EndCode(r.state.Refresh()), -1);
  EXPECT_EQ(r.State().modified, r.plat.now);
  EXPECT_NE(std::find(r.plat.log.begin(), r.plat.log.end(), "Sync " + testing_support::FakePlatform::Key(kStateFile)),
            r.plat.log.end());
  r.state.SetBack();
  EXPECT_EQ(r.State().modified, (DateTime{1990, 1, 1, 0, 0, 0}));
}

TEST(RunGuard, RefreshThatCannotRenewShowsTheUsageScreen) {
  GuardRun r;
  r.StateFile({1990, 1, 1, 0, 0, 0});
  ASSERT_EQ(EndCode(r.state.ReadStamp()), -1);
  r.plat.failWhen = [](const std::string& op) { return op.rfind("TouchNow", 0) == 0 ? EPERM : 0; };
  EXPECT_EQ(EndCode(r.state.Refresh()), 6);
}

}  // namespace
