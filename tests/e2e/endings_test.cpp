// Each ending a first night can meet, run as a cron job runs it (output to pipes): the
// exit code, the report on standard output as it always was, at least one line on
// standard error saying why, and the files as the ending leaves them. A first night that
// fails leaves no state file, so that its retry, once the fault is fixed, is not refused
// and debits everybody once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "e2e/night_harness.h"
#include "support/bbs_fixture.h"
#include "support/locks.h"
#include "support/run_binary.h"
#include "support/traced_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::FixtureBbs;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::User;
using testing_support::UserFields;
using testing_support::WriteFile;

const std::vector<std::string> kArgs = {"/EA,1", "/WA,2", "/LA,3", "/D10", "/M1"};
const std::vector<std::string> kArgsWithoutBoard = {"/EA,1", "/WA,2", "/LA,3", "/D10"};
const std::string kMarker = "\u25A0";
const std::string kBanner = "\n" + kMarker + " Tolvane subscription accounting v1.1 \n\n";


const std::vector<UserFields> kUsers = {User("SYSOP", 9), User("ANN", 1), User("BEN", 11), User("CAL", 30),
                                        User("DEE", 3, 0)};
// The credits after one night: every enabled user but the sysop (the first record)
// debited once, DEE left alone.
const std::vector<std::int16_t> kOneDebit = {9, 0, 10, 29, 3};

void MakeReadOnly(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// A first night's BBS: no Tolvane.dat yet, a local board 1 and an echo board 2.
struct FirstNight {
  FixtureBbs bbs;
  std::map<std::string, std::string> env;
  FirstNight() {
    bbs.WriteConfig();
    bbs.WriteUsers(kUsers);
    WriteBoards({0, 1});
    WriteBase();
    for (const char* name : {"Tolvanew.tpl", "Tolvaner.tpl", "Tolvanem.tpl"})
      WriteFile(bbs.txtFiles / name, std::string("Dear \x06" "A\r\n"));
    env = {{"RA", bbs.root.string()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  }
  void WriteBoards(const std::vector<std::uint8_t>& types) const {
    WriteFile(bbs.root / "MESSAGES.RA", testing_support::MakeBoards(types));
  }
  void WriteBase() const { testing_support::WriteEmptyMessageBase(bbs.msgBase); }
  fs::path Users() const { return bbs.msgBase / "USERS.BBS"; }
  fs::path State() const { return bbs.root / "Tolvane.dat"; }
  fs::path Log() const { return bbs.root / "Tolvane.log"; }
  std::string Path(const fs::path& p) const { return p.string(); }
  // The five base files by name.
  std::map<std::string, Bytes> Base() const {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(bbs.msgBase)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("msg", 0) == 0) files[name] = ReadFile(entry.path());
    }
    return files;
  }
  // A night from pipes; under strace with `strace` options when there are any.
  ProcessResult Run(const std::vector<std::string>& args, const std::vector<std::string>& strace = {}) const {
    if (strace.empty()) return testing_support::RunProcess(TOLVANE_BINARY, args, env, bbs.dir.path().string());
    std::vector<std::string> a = {"-qq", "-o", "/dev/null"};
    a.insert(a.end(), strace.begin(), strace.end());
    a.push_back("--");
    a.push_back(TOLVANE_BINARY);
    a.insert(a.end(), args.begin(), args.end());
    return testing_support::RunProcess(testing_support::kStrace, a, env, bbs.dir.path().string());
  }
};

struct Row {
  const char* name;
  int code;
  std::function<void(FirstNight&)> breakIt;
  // The start of the first line on standard error.
  std::function<std::string(const FirstNight&)> line;
  // The first report line (after the marker); "usage" for the usage screen.
  std::string shown;
  std::function<void(FirstNight&)> fixIt;  // null: nothing to fix (the retry as it stands)
  std::vector<std::string> args = kArgs;
  std::vector<std::string> strace = {};
  bool firstNight = true;  // false: a state file stood before the night
};

// The endings of one night, each with one fault. 14 (a lock held for 30 seconds) and 16
// (a user file that keeps changing) have tests of their own.
std::vector<Row> Rows() {
  return {
      {"RA not set", 1, [](FirstNight& t) { t.env.erase("RA"); },
       [](const FirstNight&) { return "Tolvane: RA is not set"; }, " Error; Could not find system path!",
       [](FirstNight& t) { t.env["RA"] = t.bbs.root.string(); }},
      {"CONFIG.RA cut short", 2,
       [](FirstNight& t) {
         testing_support::ConfigFields c;
         c.msgBasePath = t.bbs.msgBase.string() + "/";
         Bytes config = testing_support::MakeConfig(c);
         config.resize(1000);
         WriteFile(t.bbs.root / "CONFIG.RA", config);
       },
       [](const FirstNight& t) {
         return "Tolvane: " + t.Path(t.bbs.root / "CONFIG.RA") +
                " is 1000 bytes; it must hold at least 1,056 bytes, to the end of the message base directory";
       },
       " Error; Could not find system directory!", [](FirstNight& t) { t.bbs.WriteConfig(); }},
      {"USERS.BBS read-only", 3, [](FirstNight& t) { MakeReadOnly(t.Users()); },
       [](const FirstNight& t) { return "Tolvane: " + t.Path(t.Users()) + " is read-only"; },
       " Error; USERS.BBS missing!",
       [](FirstNight& t) { fs::permissions(t.Users(), fs::perms::owner_write, fs::perm_options::add); }},
      // The free space cannot be measured, which counts as too little.
      {"free space not measured", 4, [](FirstNight&) {},
       [](const FirstNight&) { return "Tolvane: not enough disk space for a new USERS.BBS"; },
       " Error; Not enough Disk Space!", nullptr, kArgs, {"-e", "trace=statfs", "-e", "inject=statfs:error=EIO"}},
      {"the log read-only", 6, [](FirstNight& t) { WriteFile(t.Log(), std::string("old\r\n")), MakeReadOnly(t.Log()); },
       [](const FirstNight& t) { return "Tolvane: " + t.Path(t.Log()) + " is read-only"; }, "usage",
       [](FirstNight& t) { fs::permissions(t.Log(), fs::perms::owner_write, fs::perm_options::add); }},
      {"the log's directory missing", 6,
       [](FirstNight& t) { fs::create_symlink(t.bbs.dir.path() / "gone" / "night.log", t.Log()); },
       [](const FirstNight& t) {
         return "Tolvane: cannot create " + t.Path(t.Log()) + " (No such file or directory)";
       },
       "usage", [](FirstNight& t) { fs::create_directory(t.bbs.dir.path() / "gone"); }},
      {"a link planted as the state file", 6,
       [](FirstNight& t) { fs::create_symlink(t.bbs.dir.path() / "elsewhere", t.State()); },
       [](const FirstNight& t) {
         return "Tolvane: cannot open " + t.Path(t.State()) + " (Too many levels of symbolic links)";
       },
       "usage", [](FirstNight& t) { fs::remove(t.State()); }},
      {"refused within a day", 7, [](FirstNight& t) { WriteFile(t.State(), Bytes{}); },
       [](const FirstNight&) { return "Tolvane: the last good night ended "; },
       " Error; Trying to run within 24 hours of last operation!", nullptr, kArgs, {}, false},
      {"an echo board", 8, [](FirstNight&) {},
       [](const FirstNight& t) {
         return "Tolvane: board 2 in " + t.Path(t.bbs.root / "MESSAGES.RA") +
                " is an echo or net mail board (type 1); local boards: 1";
       },
       " Error; Trying to use a Non-Local Message Board!", [](FirstNight& t) { t.WriteBoards({0, 0}); },
       {"/EA,1", "/WA,2", "/LA,3", "/D10", "/M2"}},
      {"a base file missing", 9, [](FirstNight& t) { fs::remove(t.bbs.msgBase / "msgidx.bbs"); },
       [](const FirstNight& t) { return "Tolvane: " + t.Path(t.bbs.msgBase / "msgidx.bbs") + " does not exist"; },
       " Error; Could not find RA Message files!", [](FirstNight& t) { t.WriteBase(); }},
      {"MESSAGES.RA missing", 10, [](FirstNight& t) { fs::remove(t.bbs.root / "MESSAGES.RA"); },
       [](const FirstNight& t) { return "Tolvane: " + t.Path(t.bbs.root / "Messages.ra") + " does not exist"; },
       " Error; Cannot find file MESSAGES.RA", [](FirstNight& t) { t.WriteBoards({0, 1}); }},
      {"a template too long", 11,
       [](FirstNight& t) { WriteFile(t.bbs.txtFiles / "Tolvanew.tpl", std::string(5000, 'x')); },
       [](const FirstNight& t) {
         return "Tolvane: " + t.Path(t.bbs.txtFiles / "Tolvanew.tpl") + " is 5000 bytes, more than 4096";
       },
       " Error; Supplied Template File Too Long!",
       [](FirstNight& t) { WriteFile(t.bbs.txtFiles / "Tolvanew.tpl", std::string("Dear \x06" "A\r\n")); }},
      {"a flag given twice", 12, [](FirstNight&) {},
       [](const FirstNight&) { return "Tolvane: two of /E, /W and /L name the same flag"; },
       " Error; Flag Assignment Duplication!", nullptr, {"/EA,1", "/WA,1", "/LA,3", "/D10", "/M1"}},
      {"a damaged base", 13, [](FirstNight& t) { WriteFile(t.bbs.msgBase / "msginfo.bbs", std::string(300, '\0')); },
       [](const FirstNight& t) {
         return "Tolvane: the message base of " + t.Path(t.bbs.msgBase / "msginfo.bbs") + " is damaged: ";
       },
       " Error; RA Message base is damaged!", [](FirstNight& t) { t.WriteBase(); }},
      {"a user file of RA 2.x records", 15, [](FirstNight& t) { WriteFile(t.Users(), Bytes(2 * 1016, 0x20)); },
       [](const FirstNight& t) { return "Tolvane: " + t.Path(t.Users()) + ": 2032 bytes are whole 1016-byte"; },
       " Error; USERS.BBS does not fit this RA version!", [](FirstNight& t) { t.bbs.WriteUsers(kUsers); }},
      {"a full disk at the first sync", 28, [](FirstNight&) {},
       [](const FirstNight&) { return "Tolvane: error 28 (No space left on device) "; }, "", nullptr,
       kArgsWithoutBoard, {"-e", "trace=fsync", "-e", "inject=fsync:error=ENOSPC:when=1"}},
      {"a SIGTERM before the swap", 255, [](FirstNight&) {},
       [](const FirstNight&) { return "Tolvane: stopped by SIGTERM"; }, "", nullptr, kArgsWithoutBoard,
       {"-e", "trace=fsync", "-e", "inject=fsync:signal=SIGTERM:when=1"}},
  };
}

TEST(Endings, EachEndingSaysWhyAndAFailedFirstNightCanBeRetried) {
  if (auto problem = testing_support::CheckStrace()) {
    if (problem->notPermitted) GTEST_SKIP() << problem->text;
    FAIL() << problem->text;
  }
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    FirstNight t;
    row.breakIt(t);
    const Bytes users = fs::exists(t.Users()) ? ReadFile(t.Users()) : Bytes{};
    const auto base = t.Base();
    struct stat stateBefore {};
    if (!row.firstNight) {
      ASSERT_EQ(stat(t.State().c_str(), &stateBefore), 0);
    }

    ProcessResult r = t.Run(row.args, row.strace);
    EXPECT_EQ(r.exitCode, row.code) << r.out << r.err;
    // The report as it always was (at the cursor; the base's, which may be met in the
    // pass, below the final rows); nothing of the lines for standard error.
    if (row.shown == "usage") {
      EXPECT_EQ(r.out.rfind(kMarker + " Tolvane subscription accounting v1.1  Help and manual", 0), 0u) << r.out;
    } else if (row.code == 13) {
      EXPECT_NE(r.out.find(kMarker + row.shown + "\n"), std::string::npos) << r.out;
    } else if (!row.shown.empty()) {
      EXPECT_EQ(r.out.rfind(kBanner + kMarker + row.shown + "\n", 0), 0u) << r.out;
    }
    EXPECT_EQ(r.out.find("Tolvane: "), std::string::npos) << r.out;
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.err.rfind(row.line(t), 0), 0u) << r.err;

    EXPECT_EQ(ReadFile(t.Users()), users);
    EXPECT_EQ(t.Base(), base);
    if (row.firstNight) {
      EXPECT_FALSE(fs::exists(t.State())) << "a failed first night left its state file";
    } else {
      struct stat stateAfter {};
      ASSERT_EQ(stat(t.State().c_str(), &stateAfter), 0);
      EXPECT_EQ(stateAfter.st_mtim.tv_sec, stateBefore.st_mtim.tv_sec);
      EXPECT_EQ(stateAfter.st_mtim.tv_nsec, stateBefore.st_mtim.tv_nsec);
      continue;
    }

    // Fixed, the retry is a first night again: not refused, everybody debited once.
    if (row.fixIt) row.fixIt(t);
    ProcessResult retry = t.Run(row.code == 12 ? kArgs : row.args);
    EXPECT_EQ(retry.exitCode, 0) << retry.out << retry.err;
    EXPECT_EQ(night_harness::Credits(ReadFile(t.Users())), kOneDebit);
    EXPECT_TRUE(fs::exists(t.State()));
    EXPECT_EQ(t.Run(kArgs).exitCode, 7);
  }
}

// A night that waited for the lock of a state file that its holder then removed (a first
// night that failed) opens the file again, and so is a first night too, not refused.
TEST(Endings, ANightThatWaitedOpensAgainAStateFileRemovedMeanwhile) {
  FirstNight t;
  WriteFile(t.State(), Bytes{});  // stamped now: a night on it would be refused
  int held = testing_support::HoldLock(t.State(), 0, 0);
  ASSERT_GE(held, 0);
  fcntl(held, F_SETFD, FD_CLOEXEC);  // the night must not inherit the holder's lock
  testing_support::TempDir output;
  testing_support::BackgroundProcess night(TOLVANE_BINARY, kArgs, t.env, output.path(), "waiting");
  // The night opens the file and waits for its lock, trying every tenth of a second for
  // 30 seconds; meanwhile the holder removes the file and ends.
  usleep(1500000);
  fs::remove(t.State());
  close(held);
  ProcessResult r = night.Wait(60);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(night_harness::Credits(ReadFile(t.Users())), kOneDebit);
  EXPECT_TRUE(fs::exists(t.State()));
}

// /Q on a good night: nothing at all on standard output or standard error.
TEST(Endings, AQuietGoodNightPrintsNothing) {
  FirstNight t;
  std::vector<std::string> quiet = kArgs;
  quiet.push_back("/Q");
  ProcessResult r = t.Run(quiet);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(night_harness::Credits(ReadFile(t.Users())), kOneDebit);
}

}  // namespace
