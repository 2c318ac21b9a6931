// Nights beside other writers: a second night released at the same instant as the
// first, and the BBS rewriting a user record in place while the night stands right
// before its swap. strace holds the night at the chosen system call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "e2e/night_harness.h"
#include "e2e/tree_snapshot.h"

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
  const auto oneNight = testing_support::FileContents(bbs.dir);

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
  const auto twoNights = testing_support::FileContents(bbs.dir);
  for (const auto& [name, bytes] : oneNight) {
    auto it = twoNights.find(name);
    EXPECT_TRUE(it != twoNights.end() && it->second == bytes) << name << " differs from one night's";
  }
  EXPECT_EQ(twoNights.size(), oneNight.size());
}

// A record that another program writes over USERS.BBS in place, and the record the
// night should leave in its place.
struct Rewrite {
  std::size_t record;
  testing_support::UserFields written, expected;
};

bool IsSyncOfNewUsers(const testing_support::TracedCall& c) {
  return (c.name == "fsync" || c.name == "fdatasync") && c.line.find("USERS.$$$>") != std::string::npos;
}

// Holds the night at the call `pick` finds last in an untouched night (by default its
// last sync of USERS.$$$), makes the rewrites meanwhile, and checks every record
// afterwards: a rewritten one as expected, the others as the untouched night left them.
void RewriteBeforeTheSwap(const NightBbs& bbs, const fs::path& work, std::time_t now, std::time_t stamp,
                          const std::vector<Rewrite>& rewrites, const std::function<void()>& meanwhile = {},
                          const std::function<bool(const testing_support::TracedCall&)>& pick = IsSyncOfNewUsers) {
  bbs.Build(stamp);
  auto sync = FindCall(bbs, now, work / "trace", true, pick);
  ASSERT_GT(sync.nth, 0) << "the night never made the call to hold it at";
  Bytes expected = ReadFile(bbs.Users());

  bbs.Build(stamp);
  const fs::path calls = work / "held";
  testing_support::BackgroundProcess night(
      testing_support::kStrace,
      bbs.StraceArgs({"-y", "-o", calls.string(), "-e", "trace=" + sync.name, "-e",
                      "inject=" + sync.name + ":delay_enter=1500000:when=" + std::to_string(sync.nth)}),
      bbs.Env(now, false), work, "night");
  // strace writes a call's line when it enters it, before the delay.
  ASSERT_TRUE(testing_support::WaitForCalls(calls, sync.name, sync.nth, 30)) << "the night never reached the call";
  int fd = open(bbs.Users().c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  for (const Rewrite& w : rewrites) {
    Bytes bytes = testing_support::MakeUserRecord(w.written);
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(w.record * bbs::kRa1UserRecordSize)), 158);
    Bytes e = testing_support::MakeUserRecord(w.expected);
    std::copy(e.begin(), e.end(), expected.begin() + static_cast<std::ptrdiff_t>(w.record * bbs::kRa1UserRecordSize));
  }
  close(fd);
  if (meanwhile) meanwhile();
  auto r = night.Wait();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  const Bytes after = ReadFile(bbs.Users());
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t k = 0; k < after.size() / bbs::kRa1UserRecordSize; ++k) {
    auto at = [k](const Bytes& b) { return b.begin() + static_cast<std::ptrdiff_t>(k * bbs::kRa1UserRecordSize); };
    EXPECT_TRUE(std::equal(at(after), at(after) + bbs::kRa1UserRecordSize, at(expected)))
        << "record " << k << ": credit " << night_harness::Credits(after)[k] << ", expected "
        << night_harness::Credits(expected)[k];
  }
}

// While the night is held at the sync of USERS.$$$, the operator renews one account and
// a caller logs off on another. Each record comes out as the other program left it,
// with tonight's changes on top: the debit, and the warning flag the other program
// left as it was.
TEST_F(OtherWriters, RecordRewrittenBeforeTheSwapKeepsItsChangeAndTonightsDebit) {
  NightBbs bbs(work.path() / "bbs", false);
  const auto users = night_harness::DefaultUsers();
  Rewrite renewal{4, users[4], users[4]};  // DAVE BROWN, 30 days: the operator adds 30
  renewal.written.credit = 60;
  renewal.expected.credit = 59;
  Rewrite logoff{1, users[1], users[1]};  // JOHN SMITH, 22 days: tonight warns him
  logoff.written.timesCalled = 7, logoff.written.msgsPosted = 2, logoff.written.lastTime = "23:58";
  logoff.expected = logoff.written;
  logoff.expected.credit = 21;
  logoff.expected.flags[0] |= 0x02;
  RewriteBeforeTheSwap(bbs, work.path(), now, stamp, {renewal, logoff});
}

// The operator renews an account while the night stands at each step of the swap that
// waits for the disk or lists a directory (the renewal of the stamp, the close of
// USERS.$$$, the link of USERS.OLD, the sync of the log) and at the last read of
// USERS.BBS itself: every one of them comes before that last comparison, so the renewal
// is kept with tonight's debit on top.
TEST_F(OtherWriters, RecordRewrittenAtTheLastStepsBeforeTheRenameIsKept) {
  NightBbs bbs(work.path() / "bbs", true);
  const auto users = night_harness::DefaultUsers();
  Rewrite renewal{4, users[4], users[4]};
  renewal.written.credit = 60;
  renewal.expected.credit = 59;
  const std::string users_ = bbs.Users().string() + ">", old = bbs.Old().string() + "\"";
  using Call = testing_support::TracedCall;
  const std::pair<const char*, std::function<bool(const Call&)>> steps[] = {
      {"the stamp's sync", [](const Call& c) { return c.name == "fsync" && c.line.find("Tolvane.dat>") != std::string::npos; }},
      {"the close of USERS.$$$", [](const Call& c) { return c.name == "close" && c.line.find("USERS.$$$>") != std::string::npos; }},
      {"the link of USERS.OLD", [&](const Call& c) { return c.name == "linkat" && c.line.find(old) != std::string::npos; }},
      {"the log's sync", [](const Call& c) { return c.name == "fsync" && c.line.find("Tolvane.log>") != std::string::npos; }},
      {"the last read of USERS.BBS", [&](const Call& c) { return c.name == "pread64" && c.line.find(users_) != std::string::npos; }},
  };
  for (const auto& [step, pick] : steps) {
    SCOPED_TRACE(step);
    RewriteBeforeTheSwap(bbs, work.path(), now, stamp, {renewal}, {}, pick);
  }
}

// A caller online on node 2 when the night starts logs off while it is held: the node
// writes back the record it kept in memory, and that record stands as the node wrote
// it, tonight's debit and warning left for the next night.
TEST_F(OtherWriters, CallerOnlineLogsOffBeforeTheSwapKeepsTheNodesRecord) {
  NightBbs bbs(work.path() / "bbs", false);
  bbs.online = {{2, "JOHN SMITH"}};
  const auto users = night_harness::DefaultUsers();
  Rewrite logoff{1, users[1], users[1]};
  logoff.written.timesCalled = 7, logoff.written.lastTime = "23:58";
  logoff.expected = logoff.written;
  RewriteBeforeTheSwap(bbs, work.path(), now, stamp, {logoff});
}

// A caller who logs on to node 2 while the night is held: the node holds the record as
// the night found it and will write that back, so it stands as read, tonight's debit and
// warning left for the next night.
TEST_F(OtherWriters, CallerWhoLogsOnBeforeTheSwapKeepsTheRecordAsRead) {
  NightBbs bbs(work.path() / "bbs", false);
  const auto users = night_harness::DefaultUsers();
  Rewrite unchanged{1, users[1], users[1]};  // JOHN SMITH, whom tonight warns
  RewriteBeforeTheSwap(bbs, work.path(), now, stamp, {unchanged}, [&] {
    testing_support::WriteFile(bbs.root / "USERON.BBS", testing_support::MakeUseron({{}, {"John Smith", 2}}));
  });
}

}  // namespace
