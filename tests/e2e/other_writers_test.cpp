// Nights beside other writers: a second night released at the same instant as the
// first, and the BBS rewriting a user record in place while the night stands right
// before its swap. strace holds the night at the chosen system call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "e2e/night_harness.h"

namespace {

namespace fs = std::filesystem;
using night_harness::NightBbs;
using night_harness::User;
using testing_support::Bytes;
using testing_support::ReadFile;

// The call of an untouched night that `pick` chooses (the first or the last match), as
// strace's `when=` counts it; nth is 0 when no call matches.
template <typename Pick>
testing_support::TracedCall FindCall(const NightBbs& bbs, std::time_t clock, const fs::path& trace, bool last,
                                     Pick pick) {
  auto r = bbs.TracedNight(clock, {"-y", "-o", trace.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  testing_support::TracedCall found;
  for (const auto& call : testing_support::ReadTrace(trace)) {
    if (!pick(call)) continue;
    found = call;
    if (!last) break;
  }
  return found;
}

std::map<std::string, Bytes> Files(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() != "Tolvane.dat")
      files[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
  return files;
}

class OtherWriters : public ::testing::Test {
 protected:
  void SetUp() override { NIGHT_HARNESS_REQUIRE_TRACING(); }
  testing_support::TempDir work;
  const std::time_t now = std::time(nullptr), stamp = now - 3 * 86400;
};

// Both nights stop at the open of the state file and go on together: one of them does
// the night's work, the other waits and then meets the guard.
TEST_F(OtherWriters, TwoNightsReleasedTogetherDebitAndPostOnce) {
  NightBbs bbs(work.path() / "bbs", true);
  bbs.Build(stamp);
  auto stateOpen = FindCall(bbs, now, work.path() / "trace", false, [&](const testing_support::TracedCall& c) {
    return c.name.rfind("open", 0) == 0 && c.line.find("/Tolvane.dat\"") != std::string::npos;
  });
  ASSERT_GT(stateOpen.nth, 0) << "the night opened no state file";
  const auto oneNight = Files(bbs.dir);

  bbs.Build(stamp);
  const std::vector<std::string> hold = {
      "-o", "/dev/null", "-e", "inject=" + stateOpen.name + ":delay_enter=400000:when=" + std::to_string(stateOpen.nth)};
  testing_support::BackgroundProcess first(testing_support::kStrace, bbs.StraceArgs(hold), bbs.Env(now, false),
                                           work.path(), "first");
  testing_support::BackgroundProcess second(testing_support::kStrace, bbs.StraceArgs(hold), bbs.Env(now, false),
                                            work.path(), "second");
  auto a = first.Wait(), b = second.Wait();
  std::vector<int> endings = {a.exitCode, b.exitCode};
  std::sort(endings.begin(), endings.end());
  EXPECT_EQ(endings, (std::vector<int>{0, 7})) << a.out << a.err << b.out << b.err;
  ASSERT_TRUE(fs::exists(bbs.Users()));
  EXPECT_FALSE(fs::exists(bbs.New()));
  // One night's records, notices and log lines: the same files as after a night alone.
  const auto twoNights = Files(bbs.dir);
  for (const auto& [name, bytes] : oneNight) {
    auto it = twoNights.find(name);
    EXPECT_TRUE(it != twoNights.end() && it->second == bytes) << name << " differs from one night's";
  }
  EXPECT_EQ(twoNights.size(), oneNight.size());
}

// The BBS rewrites two records in place while the night is held at the sync of
// USERS.$$$: the operator renews one account, a caller logs off on another. Each
// record comes out as the other program left it, with tonight's changes on top.
TEST_F(OtherWriters, RecordRewrittenBeforeTheSwapKeepsItsChangeAndTonightsDebit) {
  NightBbs bbs(work.path() / "bbs", false);
  bbs.Build(stamp);
  auto sync = FindCall(bbs, now, work.path() / "trace", true, [&](const testing_support::TracedCall& c) {
    return (c.name == "fsync" || c.name == "fdatasync") && c.line.find("USERS.$$$>") != std::string::npos;
  });
  ASSERT_GT(sync.nth, 0) << "the night never synced USERS.$$$";
  const Bytes tonight = ReadFile(bbs.Users());

  bbs.Build(stamp);
  const fs::path calls = work.path() / "held";
  testing_support::BackgroundProcess night(
      testing_support::kStrace,
      bbs.StraceArgs({"-y", "-o", calls.string(), "-e", "trace=" + sync.name, "-e",
                      "inject=" + sync.name + ":delay_enter=1500000:when=" + std::to_string(sync.nth)}),
      bbs.Env(now, false), work.path(), "night");
  // strace writes a call's line when it enters it, before the delay.
  ASSERT_TRUE(testing_support::WaitForCalls(calls, sync.name, sync.nth, 30)) << "the night never reached the sync";
  const std::vector<testing_support::UserFields> users = night_harness::DefaultUsers();
  auto renewed = users[4];  // DAVE BROWN, 30 days: the operator adds 30
  renewed.credit = 60;
  auto loggedOff = users[1];  // JOHN SMITH, 22 days: tonight warns him
  loggedOff.timesCalled = 7, loggedOff.msgsPosted = 2, loggedOff.lastTime = "23:58";
  {
    int fd = open(bbs.Users().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    Bytes r4 = testing_support::MakeUserRecord(renewed), r1 = testing_support::MakeUserRecord(loggedOff);
    ASSERT_EQ(pwrite(fd, r4.data(), r4.size(), 4 * 158), 158);
    ASSERT_EQ(pwrite(fd, r1.data(), r1.size(), 1 * 158), 158);
    close(fd);
  }
  auto r = night.Wait();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  Bytes expected = tonight;
  renewed.credit = 59;
  loggedOff.credit = 21, loggedOff.flags[0] |= 0x02;
  Bytes e4 = testing_support::MakeUserRecord(renewed), e1 = testing_support::MakeUserRecord(loggedOff);
  std::copy(e4.begin(), e4.end(), expected.begin() + 4 * 158);
  std::copy(e1.begin(), e1.end(), expected.begin() + 1 * 158);
  const Bytes after = ReadFile(bbs.Users());
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t k = 0; k < after.size() / 158; ++k)
    EXPECT_TRUE(std::equal(after.begin() + k * 158, after.begin() + (k + 1) * 158, expected.begin() + k * 158))
        << "record " << k << " credit " << night_harness::Credits(after)[k] << ", expected "
        << night_harness::Credits(expected)[k];
}

}  // namespace
