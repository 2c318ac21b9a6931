// Whole nights through the built binary on a BBS in a temporary directory, with the
// clock set by faketime: user files, state file and log checked byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <csignal>

#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"
#include "support/run_binary.h"
#include "support/traced_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::FixtureBbs;
using testing_support::MakeUserFile;
using testing_support::ReadFile;
using testing_support::UserFields;

// Bit n of a group is 1 << (n - 1), so these masks must match kAccountArgs: /EA,1 is 0x01 and
// /WA,2 is 0x02 in the first flag byte, /LB,3 is 0x04 in the second.
constexpr std::uint8_t E = 0x01, W = 0x02;  // group A bits 1 and 2
constexpr std::uint8_t L = 0x04;            // group B bit 3
// No /O here, so the run guard stays in force; a test that needs it overridden adds the option
// itself.
const std::vector<std::string> kAccountArgs = {"/EA,1", "/WA,2", "/LB,3", "/C20", "/R5", "/D10", "/Q"};

// The seed depends only on the name's length, kept to eight bits: BOB gives 51, ALICE and FIRST
// both give 85. Groups C and D start with no flags.
UserFields User(std::string name, std::int16_t credit, std::uint8_t a, std::uint8_t b = 0,
              std::int16_t security = 10) {
  UserFields s;
  s.name = std::move(name);
  s.credit = credit;
  s.security = security;
  s.flags = {a, b, 0, 0};
  s.carriedSeed = static_cast<std::uint8_t>(s.name.size() * 17);
  return s;
}

// The file's modification time as UTC "YYYY-MM-DD HH:MM:SS" (the runs use TZ=UTC).
void SetModified(const fs::path& path, const char* utc) {
  // timegm reads the fields as UTC whatever the zone of the test process. Access and modification
  // time are both set.
  std::tm tm{};
  strptime(utc, "%Y-%m-%d %H:%M:%S", &tm);
  timespec times[2] = {{timegm(&tm), 0}, {timegm(&tm), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A file that cannot be read for its status gives 0, that is 1970, so a missing state file fails
// the "newer than" checks instead of passing them.
std::time_t Modified(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// A fresh BBS for one test, holding a configuration but no USERS.BBS: the test writes its own
// users, or leaves them out to see the file reported missing.
struct Night {
  FixtureBbs bbs;
  Night() { bbs.WriteConfig(); }
  fs::path Users() const { return bbs.msgBase / "USERS.BBS"; }
  fs::path Old() const { return bbs.msgBase / "USERS.OLD"; }
  fs::path New() const { return bbs.msgBase / "USERS.$$$"; }
  fs::path State() const { return bbs.root / "Tolvane.dat"; }
  fs::path Log() const { return bbs.root / "Tolvane.log"; }
  // Runs the binary with the clock standing still at `when` (UTC).
  testing_support::ProcessResult Run(const std::string& when, const std::vector<std::string>& args) {
    auto env = testing_support::FrozenClockEnv(when);
    env["RA"] = bbs.root.string();
    return testing_support::RunProcess(TOLVANE_BINARY, args, env);
  }
};

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// These nights compare dated log lines and guard intervals to the second, so they depend on the
// set clock. InterruptedPass has its own fixture because it runs on the real one.
class AccountingNight : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
  }
};

// Each user stands for one rule: ALICE runs out, BOB reaches the warning limit with the lowered
// flag still set, CAROL is warned and expires a night later, DAVE lacks the /E flag, ERIN's
// security 25 is above /C20, and FRANK carries unrelated flag bits. FIRST, record 0, is not
// charged although flagged.
TEST_F(AccountingNight, TwoAccountModeNights) {
  const std::vector<UserFields> before = {
      User("FIRST", 1, E),          User("ALICE", 1, E), User("BOB", 11, E, L),
      User("CAROL", 2, E),          User("DAVE", 30, 0), User("ERIN", 30, E, 0, 25),
      User("FRANK", 30, E | 0xF0, 0x0B)};
  Night n;
  n.bbs.WriteUsers(before);
  testing_support::WriteFile(n.Old(), std::string("older generation"));

  auto first = n.Run("1990-03-07 09:05:03", kAccountArgs);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_EQ(first.err, "");
  std::vector<UserFields> afterFirst = before;
  // 1 - 1 leaves no credit: security falls to the /R5 level and the lowered flag is set.
  afterFirst[1].credit = 0, afterFirst[1].security = 5, afterFirst[1].flags = {E, L, 0, 0};
  // 11 - 1 = 10 meets /D10, so the limit itself already warns. Having credit, BOB loses the
  // lowered flag, but his security stays as it was.
  afterFirst[2].credit = 10, afterFirst[2].flags = {E | W, 0, 0, 0};
  afterFirst[3].credit = 1, afterFirst[3].flags = {E | W, 0, 0, 0};
  // 29 is above 10, so no warning, and the bits that no option names come through unchanged.
  afterFirst[6].credit = 29, afterFirst[6].flags = {E | 0xF0, 0x0B, 0, 0};
  EXPECT_EQ(ReadFile(n.Users()), MakeUserFile(afterFirst));
  EXPECT_EQ(ReadFile(n.Old()), MakeUserFile(before));
  EXPECT_FALSE(fs::exists(n.New()));
  EXPECT_TRUE(fs::exists(n.State()));
  // The state file has no content; its modification time alone records the last night.
  EXPECT_EQ(fs::file_size(n.State()), 0u);
  // The log counts users from 0, so ALICE, second in the file, is User 1.
  EXPECT_EQ(Text(ReadFile(n.Log())),
            "\xFE Tolvane v1.1  log file, created 07-Mar-90  09:05:03\r\n\r\n"
            "> 07-Mar-90 09:05:03  User    1 :- ALICE has been de-rated.\r\n");

  // Two days later: the log is appended to, USERS.OLD is the first night's result.
  SetModified(n.State(), "1990-03-07 09:05:04");
  // The stamp had to be set by hand first: the first night left one from the file system's real
  // clock, which lies in the future for a run in 1990 and would be refused with 7.
  auto second = n.Run("1990-03-09 22:00:00", kAccountArgs);
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  std::vector<UserFields> afterSecond = afterFirst;
  afterSecond[2].credit = 9;
  // On expiry the warning flag set the night before is cleared as the lowered flag is set.
  afterSecond[3].credit = 0, afterSecond[3].security = 5, afterSecond[3].flags = {E, L, 0, 0};
  afterSecond[6].credit = 28;
  EXPECT_EQ(ReadFile(n.Users()), MakeUserFile(afterSecond));
  EXPECT_EQ(ReadFile(n.Old()), MakeUserFile(afterFirst));
  EXPECT_FALSE(fs::exists(n.New()));
  EXPECT_EQ(Text(ReadFile(n.Log())),
            "\xFE Tolvane v1.1  log file, created 07-Mar-90  09:05:03\r\n\r\n"
            "> 07-Mar-90 09:05:03  User    1 :- ALICE has been de-rated.\r\n"
            "> 09-Mar-90 22:00:00  User    3 :- CAROL has been de-rated.\r\n");
  // The refresh gave the state file a new stamp (the file system's own clock).
  EXPECT_GT(Modified(n.State()), std::time_t{637000000});
}

// With /E alone nobody is charged, not even at 0 or -3 credits, yet the pass still rewrites the
// file and keeps the previous one as USERS.OLD.
TEST_F(AccountingNight, MailShotWithoutBoardChangesNoRecordAndSkipsTheGuard) {
  const std::vector<UserFields> users = {User("FIRST", 1, E), User("ALICE", 0, E), User("BOB", -3, E),
                                       User("DAVE", 5, 0)};
  Night n;
  n.bbs.WriteUsers(users);
  testing_support::WriteFile(n.State(), Bytes{});
  SetModified(n.State(), "1990-03-07 09:00:00");  // five minutes ago: account mode would refuse
  auto r = n.Run("1990-03-07 09:05:03", {"/EA,1", "/Q"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(ReadFile(n.Users()), MakeUserFile(users));
  EXPECT_EQ(ReadFile(n.Old()), MakeUserFile(users));
  EXPECT_FALSE(fs::exists(n.New()));
  EXPECT_EQ(Text(ReadFile(n.Log())), "\xFE Tolvane v1.1  log file, created 07-Mar-90  09:05:03\r\n\r\n");
  EXPECT_GT(Modified(n.State()), std::time_t{637000000});
}

TEST_F(AccountingNight, RunGuardBoundaries) {
  struct Case {
    const char* what;
    const char* stamp;
    const char* now;
    bool overrideGiven;
    int exitCode;
  };
  // The guard is not plain elapsed time: two hours across a month's end are enough, while most of
  // a year ending in the same month on an earlier day is refused.
  const Case cases[] = {
      {"86340 s later", "1990-03-10 02:00:00", "1990-03-11 01:59:00", false, 7},
      {"86341 s later", "1990-03-10 02:00:00", "1990-03-11 01:59:01", false, 0},
      {"23 hours later", "1990-03-10 19:00:00", "1990-03-11 18:00:00", false, 7},
      {"another month", "1990-01-31 23:00:00", "1990-02-01 01:00:00", false, 0},
      {"same month a year on, earlier day", "1990-01-20 00:00:00", "1991-01-10 00:00:00", false, 7},
      {"stamp in the future", "1990-03-12 00:00:00", "1990-03-11 00:00:00", false, 7},
      {"/O overrides", "1990-03-10 02:00:00", "1990-03-10 02:00:30", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<UserFields> users = {User("FIRST", 1, E), User("ALICE", 5, E)};
    Night n;
    n.bbs.WriteUsers(users);
    testing_support::WriteFile(n.State(), Bytes{});
    SetModified(n.State(), c.stamp);
    const std::time_t stamp = Modified(n.State());
    std::vector<std::string> args = kAccountArgs;
    if (c.overrideGiven) args.push_back("/O");
    auto r = n.Run(c.now, args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    if (c.exitCode == 7) {
      EXPECT_NE(r.out.find(" Error; Trying to run within 24 hours of last operation!"), std::string::npos);
      EXPECT_EQ(ReadFile(n.Users()), MakeUserFile(users));
      EXPECT_FALSE(fs::exists(n.Old()));
      EXPECT_FALSE(fs::exists(n.New()));
      EXPECT_FALSE(fs::exists(n.Log()));
      // A refused run must not renew the stamp, or each attempt would push back the next permitted
      // night.
      EXPECT_EQ(Modified(n.State()), stamp);
    } else {
      EXPECT_EQ(ReadFile(n.Old()), MakeUserFile(users));
      EXPECT_NE(Modified(n.State()), stamp);
    }
  }
}

TEST_F(AccountingNight, ReadOnlyLogShowsTheUsageScreenBeforeThePass) {
  const std::vector<UserFields> users = {User("FIRST", 1, E), User("ALICE", 1, E)};
  Night n;
  n.bbs.WriteUsers(users);
  testing_support::WriteFile(n.Log(), std::string("old lines\r\n"));
  fs::permissions(n.Log(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto r = n.Run("1990-03-07 09:05:03", kAccountArgs);
  EXPECT_EQ(r.exitCode, 6) << r.out << r.err;
  EXPECT_NE(r.out.find("/E[Group],[Bit]"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(n.Users()), MakeUserFile(users));
  EXPECT_EQ(Text(ReadFile(n.Log())), "old lines\r\n");
  // USERS.$$$ is created before the log is opened, so it remains, still empty, when the log cannot
  // be written.
  EXPECT_TRUE(fs::exists(n.New()));
  EXPECT_EQ(fs::file_size(n.New()), 0u);
}

TEST_F(AccountingNight, MissingUserFileIsReported) {
  Night n;
  auto r = n.Run("1990-03-07 09:05:03", kAccountArgs);
  EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
  EXPECT_NE(r.out.find(" Error; USERS.BBS missing!"), std::string::npos) << r.out;
  // Created at the start, before the user file, and removed again: nobody was charged.
  EXPECT_FALSE(fs::exists(n.State()));
}

// A pass long enough to be caught in the middle, on a terminal with the status screen.
class InterruptedPass : public ::testing::Test {
 protected:
  static constexpr int kRecords = 200000;
  void SetUp() override {
    if (!testing_support::PtyTerminal::HasEmulator()) GTEST_SKIP() << "built without libvterm";
    std::vector<UserFields> users(kRecords, User("SUBSCRIBER", 30, E));
    n.bbs.WriteUsers(users);
    before = ReadFile(n.Users());
  }
  // Starts the night and lets it run in slices of about a millisecond until it stands
  // in the middle of the pass (USERS.$$$ partly written), then holds it stopped there.
  void StartAndHoldInThePass() {
    ASSERT_TRUE(term.Start(TOLVANE_BINARY, kAccountArgsOnScreen,
                           {{"RA", n.bbs.root.string()}, {"TERM", "xterm"}}));
    term.Signal(SIGSTOP);
    for (int slice = 0; slice < 20000; ++slice) {
      // The error_code form is needed because USERS.$$$ does not exist in the first slices, and
      // the other overload would throw.
      std::error_code ec;
      auto written = fs::file_size(n.New(), ec);
      if (!ec && written > 0) {
        // Records keep their size, so a new file as long as the old one means that the pass has
        // written everything.
        ASSERT_LT(written, before.size()) << "the pass ended before it could be interrupted";
        return;
      }
      term.Signal(SIGCONT);
      usleep(300);
      term.Signal(SIGSTOP);
      term.Pump(1);
    }
    FAIL() << "the pass never began";
  }
  // Without /Q, so that the status screen is drawn; /O keeps the guard out of the way.
  const std::vector<std::string> kAccountArgsOnScreen = {"/EA,1", "/WA,2", "/LB,3", "/O"};
  Night n;
  Bytes before;
  // Declared after n and so destroyed before it, while the BBS directory is still there.
  testing_support::PtyTerminal term;
};

TEST_F(InterruptedPass, EscAbortsWithExit5AndLeavesTheUserFileAsItWas) {
  StartAndHoldInThePass();
  // The key is sent while the program is stopped, so it is already waiting when the pass resumes.
  term.SendKeys("\x1b");
  term.Signal(SIGCONT);
  EXPECT_EQ(term.WaitForExit(), 5);
  EXPECT_FALSE(fs::exists(n.New()));
  EXPECT_FALSE(fs::exists(n.Old()));
  EXPECT_EQ(ReadFile(n.Users()), before);
  EXPECT_EQ(term.RowText(18), "Aborted.");
  EXPECT_TRUE(term.CursorVisible());
}

TEST_F(InterruptedPass, SigtermEndsWith255AndLeavesTheUserFileAsItWas) {
  StartAndHoldInThePass();
  // A stopped process does not act on SIGTERM until it is continued, so the signal takes effect at
  // the point where the pass was held.
  term.Signal(SIGTERM);
  term.Signal(SIGCONT);
  EXPECT_EQ(term.WaitForExit(), 255);
  EXPECT_EQ(ReadFile(n.Users()), before);
  EXPECT_FALSE(fs::exists(n.Old()));
  EXPECT_TRUE(fs::exists(n.New()));  // left as far as it was written
}

}  // namespace
