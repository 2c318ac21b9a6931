// Nights that meet a failing system call (strace's error injection): a stamp that cannot
// be renewed, a listing that fails before the rename, an interrupted call, a failure
// after the rename. None may apply a night twice, leave two user files or end a night
// for an interruption.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "e2e/night_harness.h"
#include "e2e/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using night_harness::NightBbs;
using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TracedCall;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::time_t StampOf(const fs::path& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

// The entries of the directory that name the user file in any letter case.
std::vector<std::string> UserFileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string(), upper = n;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (upper == "USERS.BBS") names.push_back(n);
  }
  return names;
}

class InjectedFaults : public ::testing::Test {
 protected:
  void SetUp() override { NIGHT_HARNESS_REQUIRE_TRACING(); }

  // The calls of an untouched night (traced with -y) that `pick` chooses; the files the
  // night left are kept in `after`.
  std::vector<TracedCall> Calls(const NightBbs& bbs, const std::function<bool(const TracedCall&)>& pick,
                                const std::function<void()>& prepare = {}) {
    bbs.Build(stamp);
    if (prepare) prepare();
    oldUsers = ReadFile(userFile(bbs));
    const fs::path trace = work.path() / "trace";
    auto r = bbs.TracedNight(now, {"-y", "-o", trace.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    untouchedErr = r.err;
    newUsers = ReadFile(userFile(bbs));
    after = testing_support::FileContents(bbs.dir);
    std::vector<TracedCall> calls;
    for (const auto& call : testing_support::ReadTrace(trace))
      if (pick(call)) calls.push_back(call);
    return calls;
  }
  // A night with `error` injected at the call; the BBS built afresh first.
  testing_support::ProcessResult Faulted(const NightBbs& bbs, const TracedCall& call, const std::string& error,
                                         const std::function<void()>& prepare = {}) {
    bbs.Build(stamp);
    if (prepare) prepare();
    return bbs.TracedNight(
        now, {"-o", "/dev/null", "-e", "inject=" + call.name + ":error=" + error + ":when=" + std::to_string(call.nth)});
  }

  testing_support::TempDir work;
  const std::time_t now = std::time(nullptr), stamp = now - 3 * 86400, retryClock = now + 60;
  std::function<fs::path(const NightBbs&)> userFile = [](const NightBbs& b) { return b.Users(); };
  Bytes oldUsers, newUsers;
  std::string untouchedErr;
  std::map<std::string, Bytes> after;
};

// A stamp that cannot be renewed stops the night before the swap: the usage screen, a
// line saying nobody was debited, USERS.BBS as it was and USERS.$$$ left as written; the
// stamp stands as before, so the retry runs and debits once.
TEST_F(InjectedFaults, StampThatCannotBeRenewedStopsTheNightAndTheRetryDebitsOnce) {
  NightBbs bbs(work.path() / "bbs", true);
  auto renewal = Calls(bbs, [&](const TracedCall& c) {
    return (c.name == "utimensat" || c.name == "fsync") && Has(c.line, "Tolvane.dat>");
  });
  ASSERT_EQ(renewal.size(), 2u) << "expected the stamp's renewal and its sync";
  const struct {
    const TracedCall& call;
    const char* error;
  } cases[] = {{renewal[0], "EIO"}, {renewal[0], "EPERM"}, {renewal[0], "EROFS"}, {renewal[1], "EIO"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call.name + " " + c.error);
    auto r = Faulted(bbs, c.call, c.error);
    EXPECT_EQ(r.exitCode, 6) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "/E")) << "no usage screen: " << r.out;
    EXPECT_TRUE(Has(r.err, "could not be renewed") && Has(r.err, "nobody was debited")) << r.err;
    EXPECT_EQ(ReadFile(bbs.Users()), oldUsers);
    EXPECT_TRUE(fs::exists(bbs.New()));
    EXPECT_EQ(StampOf(bbs.State()), stamp);
    auto retry = bbs.Night(retryClock);
    EXPECT_EQ(retry.exitCode, 0) << retry.out << retry.err;
    EXPECT_EQ(night_harness::Credits(ReadFile(bbs.Users())), night_harness::Credits(newUsers));
  }
}

// With USERS.BBS spelled Users.Bbs on disk, every listing of the message base directory
// failed in turn: never a second user file; the old records with the old stamp, or the
// new ones with tonight's (a failure after the rename then says the night was applied).
TEST_F(InjectedFaults, ListingThatFailsNeverLeavesTwoUserFiles) {
  NightBbs bbs(work.path() / "bbs", false);
  auto respell = [&] { fs::rename(bbs.Users(), bbs.msgBase / "Users.Bbs"); };
  userFile = [](const NightBbs& b) { return b.msgBase / "Users.Bbs"; };
  const std::string dir = bbs.msgBase.string() + ">";
  auto listings = Calls(
      bbs,
      [&](const TracedCall& c) {
        return (c.name == "getdents64" && Has(c.line, dir)) ||
               (c.name == "openat" && Has(c.line, "O_DIRECTORY") && Has(c.line, "\"" + bbs.msgBase.string() + "\""));
      },
      respell);
  ASSERT_GT(listings.size(), 2u);
  int stoppedBeforeTheRename = 0;
  for (const TracedCall& call : listings) {
    SCOPED_TRACE(call.line.substr(0, 160));
    auto r = Faulted(bbs, call, "EIO", respell);
    ASSERT_EQ(UserFileNames(bbs.msgBase), std::vector<std::string>{"Users.Bbs"}) << r.err;
    const Bytes users = ReadFile(bbs.msgBase / "Users.Bbs");
    if (users == oldUsers) {
      EXPECT_NE(r.exitCode, 0) << r.out << r.err;
      EXPECT_EQ(StampOf(bbs.State()), stamp);
      ++stoppedBeforeTheRename;
    } else {
      EXPECT_EQ(users, newUsers);
      EXPECT_NE(StampOf(bbs.State()), stamp);
      EXPECT_EQ(r.exitCode != 0, Has(r.err, "the night was applied")) << r.exitCode << ": " << r.err;
    }
  }
  EXPECT_GT(stoppedBeforeTheRename, 0);
}

// EIO at each call of the night that changes a file, then a retry a minute later: the
// old records with the old stamp or the new records with tonight's, never a mix, never a
// second user file; a failure after the rename says the night was applied; the retry
// never debits twice and leaves a base that reads cleanly.
TEST_F(InjectedFaults, FailureAtEachFileChangingCallAppliesTheNightOnceOrNotAtAll) {
  NightBbs bbs(work.path() / "bbs", true);
  auto calls = Calls(bbs, [&](const TracedCall& c) { return testing_support::ChangesFileUnder(c, bbs.dir.string()); });
  ASSERT_GT(calls.size(), 20u);
  for (const TracedCall& call : calls) {
    SCOPED_TRACE(call.line.substr(0, 160));
    auto r = Faulted(bbs, call, "EIO");
    ASSERT_EQ(UserFileNames(bbs.msgBase), std::vector<std::string>{"USERS.BBS"});
    const Bytes users = ReadFile(bbs.Users());
    const bool applied = users == newUsers;
    EXPECT_TRUE(applied || users == oldUsers) << "USERS.BBS holds neither the old records nor the new";
    EXPECT_EQ(StampOf(bbs.State()) != stamp, applied) << r.exitCode << ": " << r.err;
    if (r.exitCode != 0) {
      EXPECT_EQ(Has(r.err, "the night was applied"), applied) << r.err;
    }
    auto retry = bbs.Night(retryClock);
    EXPECT_EQ(retry.exitCode, applied ? 7 : 0) << retry.out << retry.err;
    EXPECT_EQ(night_harness::DoubleDebited(oldUsers, ReadFile(bbs.Users())), -1);
    EXPECT_EQ(night_harness::BaseProblem(bbs.msgBase), "");
  }
}

// An interrupted call (EINTR) at each lock, sync, listing, time change, link, rename and
// reservation of the night is made again: the night ends as an untouched one does, every
// file byte for byte the same, notices and all.
TEST_F(InjectedFaults, InterruptedCallsAreMadeAgain) {
  NightBbs bbs(work.path() / "bbs", true);
  // Not openat and ftruncate: the clock library makes some of its own, so their count
  // is not the same from one run to the next.
  const std::vector<std::string> names = {"fcntl",  "fsync",  "fdatasync", "getdents64",
                                          "utimensat", "linkat", "rename", "fallocate"};
  auto calls = Calls(bbs, [&](const TracedCall& c) {
    return std::find(names.begin(), names.end(), c.name) != names.end() && Has(c.line, bbs.dir.string());
  });
  ASSERT_GT(calls.size(), 20u);
  for (const TracedCall& call : calls) {
    SCOPED_TRACE(call.line.substr(0, 160));
    auto r = Faulted(bbs, call, "EINTR");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, untouchedErr);
    EXPECT_TRUE(testing_support::FileContents(bbs.dir) == after) << "the files differ from an untouched night's";
  }
}

// A failure after the rename (the sync of the directory) ends with its error number, which
// the table would read as "USERS.BBS is unchanged": the line says the night was applied,
// and the retry is refused.
TEST_F(InjectedFaults, FailureAfterTheRenameSaysTheNightWasApplied) {
  NightBbs bbs(work.path() / "bbs", false);
  auto dirSync = Calls(bbs, [&](const TracedCall& c) {
    return c.name == "fsync" && Has(c.line, "<" + bbs.msgBase.string() + ">");
  });
  ASSERT_EQ(dirSync.size(), 1u);
  auto r = Faulted(bbs, dirSync[0], "EIO");
  EXPECT_EQ(r.exitCode, EIO);
  EXPECT_TRUE(Has(r.err, "Tolvane: error 5 (Input/output error) syncing " + bbs.msgBase.string() + "\n")) << r.err;
  EXPECT_TRUE(Has(r.err, "the night was applied all the same: " + bbs.Users().string() +
                             " holds tonight's records and the stamp is tonight's, so do not run it again today"))
      << r.err;
  EXPECT_EQ(ReadFile(bbs.Users()), newUsers);
  EXPECT_EQ(bbs.Night(retryClock).exitCode, 7);
}

}  // namespace

// The first night, which makes the state file: a renewal that fails leaves no stamp that
// refuses the retry, so the retry runs (without /O) and debits once.
TEST_F(InjectedFaults, FirstNightsStampThatCannotBeRenewedLetsTheRetryRun) {
  NightBbs bbs(work.path() / "bbs", true);
  auto noState = [&] { fs::remove(bbs.State()); };
  auto renewal = Calls(
      bbs, [&](const TracedCall& c) { return c.name == "fsync" && Has(c.line, "Tolvane.dat>"); }, noState);
  ASSERT_FALSE(renewal.empty()) << "expected the stamp's sync";
  auto r = Faulted(bbs, renewal[0], "EIO", noState);
  EXPECT_EQ(r.exitCode, 6) << r.out << r.err;
  EXPECT_EQ(ReadFile(bbs.Users()), oldUsers);
  auto retry = bbs.Night(now + 60);
  EXPECT_EQ(retry.exitCode, 0) << retry.out << retry.err;
  EXPECT_EQ(night_harness::Credits(ReadFile(bbs.Users())), night_harness::Credits(newUsers));
}
