// What a nightly mail shows through the built binary: after each report one line on
// standard error naming what was looked for, as host paths; after a good night without a
// terminal one summary line on standard output (none with /Q); nothing more.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>

#include "support/bbs_fixture.h"
#include "support/run_binary.h"
#include "support/traced_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FixtureBbs;
using testing_support::User;
using testing_support::UserFields;
using testing_support::WriteFile;

const std::vector<std::string> kAccount = {"/EA,1", "/WA,2", "/LA,3", "/D10", "/M1", "/O"};


// A BBS with a local board 1, an empty base and all three templates. Tonight in account
// mode: ANN is de-rated, BEN warned, CAL debited, DEE (not enabled) left alone.
struct MailBbs {
  FixtureBbs bbs;
  MailBbs() {
    bbs.WriteConfig();
    bbs.WriteUsers({User("SYSOP", 9), User("ANN", 1), User("BEN", 5), User("CAL", 30), User("DEE", 3, 0)});
    WriteFile(bbs.root / "MESSAGES.RA", testing_support::MakeBoards({0}));
    testing_support::WriteEmptyMessageBase(bbs.msgBase);
    for (const char* name : {"Tolvanew.tpl", "Tolvaner.tpl", "Tolvanem.tpl"})
      WriteFile(bbs.txtFiles / name, std::string("Dear \x06" "A\r\n"));
  }
  std::string Log() const { return (bbs.root / "Tolvane.log").string(); }
  testing_support::ProcessResult Run(const std::vector<std::string>& args) const {
    return testing_support::RunProcess(TOLVANE_BINARY, args, {{"RA", bbs.root.string()}},
                                       bbs.dir.path().string());
  }
};

void MakeReadOnly(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST(DiagnosticsE2e, EachReportIsFollowedByOneLineNamingWhatWasLookedFor) {
  struct Case {
    const char* name;
    int code;
    std::function<void(MailBbs&)> make;
    std::function<std::string(const MailBbs&)> line;
  };
  const Case cases[] = {
      {"USERS.BBS missing", 3, [](MailBbs& t) { fs::remove(t.bbs.msgBase / "USERS.BBS"); },
       [](const MailBbs& t) { return (t.bbs.msgBase / "USERS.BBS").string() + " does not exist"; }},
      {"USERS.BBS read-only", 3, [](MailBbs& t) { MakeReadOnly(t.bbs.msgBase / "USERS.BBS"); },
       [](const MailBbs& t) { return (t.bbs.msgBase / "USERS.BBS").string() + " is read-only"; }},
      {"a base file missing", 9, [](MailBbs& t) { fs::remove(t.bbs.msgBase / "msgidx.bbs"); },
       [](const MailBbs& t) { return (t.bbs.msgBase / "msgidx.bbs").string() + " does not exist"; }},
      {"MESSAGES.RA missing", 10, [](MailBbs& t) { fs::remove(t.bbs.root / "MESSAGES.RA"); },
       [](const MailBbs& t) { return (t.bbs.root / "Messages.ra").string() + " does not exist"; }},
      {"a template too long", 11,
       [](MailBbs& t) { WriteFile(t.bbs.txtFiles / "Tolvanew.tpl", std::string(5000, 'x')); },
       [](const MailBbs& t) { return (t.bbs.txtFiles / "Tolvanew.tpl").string() + " is 5000 bytes, more than 4096"; }},
      {"a damaged base", 13, [](MailBbs& t) { WriteFile(t.bbs.msgBase / "msginfo.bbs", std::string(300, '\0')); },
       [](const MailBbs& t) { return "the message base of " + (t.bbs.msgBase / "msginfo.bbs").string() + " is damaged: "; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailBbs t;
    c.make(t);
    fs::path users = t.bbs.msgBase / "USERS.BBS";
    testing_support::Bytes before = fs::exists(users) ? testing_support::ReadFile(users) : testing_support::Bytes{};
    auto r = t.Run(kAccount);
    EXPECT_EQ(r.exitCode, c.code);
    EXPECT_NE(r.out.find("\n\u25A0 Error; "), std::string::npos) << r.out;  // the report as it was
    EXPECT_EQ(r.out.find("records read"), std::string::npos);
    // The damaged base's line goes on to say what is wrong.
    if (c.code == 13) {
      EXPECT_EQ(r.err.rfind("Tolvane: " + c.line(t), 0), 0u) << r.err;
    } else {
      EXPECT_EQ(r.err, "Tolvane: " + c.line(t) + "\n");
    }
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    if (c.code != 3) {
      EXPECT_EQ(testing_support::ReadFile(users), before);
      EXPECT_FALSE(fs::exists(t.bbs.msgBase / "USERS.$$$"));
    }
  }
}

// The refusal names the last night's time and the first second a run is allowed, in the
// month or, sooner, at the month's turn.
TEST(DiagnosticsE2e, ARefusedRunNamesTheStampAndTheEarliestRun) {
  REQUIRE_FAKETIME();
  struct Case {
    const char* stamp;
    const char* now;
    const char* allowed;
  };
  const Case cases[] = {
      {"1990-03-10 02:00:00", "1990-03-10 12:00:00", "1990-03-11 01:59:01"},
      {"1990-03-31 20:00:00", "1990-03-31 22:00:00", "1990-04-01 00:00:00"},
      {"1990-12-31 20:00:00", "1990-12-31 22:00:00", "1991-01-01 00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    MailBbs t;
    fs::path state = t.bbs.root / "Tolvane.dat";
    WriteFile(state, std::string());
    std::tm tm{};
    strptime(c.stamp, "%Y-%m-%d %H:%M:%S", &tm);
    timespec times[2] = {{timegm(&tm), 0}, {timegm(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, state.c_str(), times, 0), 0);
    // The clock stands at `now`; the file times stay as on the disk.
    auto env = testing_support::FrozenClockEnv(c.now);
    env["RA"] = t.bbs.root.string();
    auto r = testing_support::RunProcess(TOLVANE_BINARY, {"/EA,1", "/WA,2", "/LA,3"}, env);
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.err, std::string("Tolvane: the last good night ended ") + c.stamp + " (the time of " +
                         state.string() + "); a run is allowed from " + c.allowed + "\n");
  }
}

TEST(DiagnosticsE2e, AGoodNightEndsWithTheSummaryLineInBothModes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* counts;
  };
  const Case cases[] = {
      {"account", kAccount, "5 records read, 3 debited, 1 warned, 1 de-rated, 2 notices posted, "},
      {"account /Q", {"/EA,1", "/WA,2", "/LA,3", "/D10", "/M1", "/O", "/Q"},
       "5 records read, 3 debited, 1 warned, 1 de-rated, 2 notices posted, "},
      {"account without a board", {"/EA,1", "/WA,2", "/LA,3", "/D10", "/O", "/Q"},
       "5 records read, 3 debited, 1 warned, 1 de-rated, 0 notices posted, "},
      {"MailShot", {"/EA,1", "/M1"}, "5 records read, 3 notices posted, 3 enabled flags cleared, "},
      {"MailShot /Q without a board", {"/EA,1", "/Q"},
       "5 records read, 0 notices posted, 0 enabled flags cleared, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailBbs t;
    auto r = t.Run(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string line = std::string(c.counts) + "log " + t.Log() + "\n";
    bool quiet = c.args.back() == "/Q";
    // With /Q a good night prints nothing at all; else the line follows the final rows.
    if (quiet) {
      EXPECT_EQ(r.out, "");
    } else {
      ASSERT_GT(r.out.size(), line.size());
      EXPECT_EQ(r.out.substr(r.out.size() - line.size() - 1), "\n" + line);
    }
    EXPECT_EQ(r.err, "");
  }
  // Neither the usage screen nor a refusal has one.
  MailBbs t;
  EXPECT_EQ(t.Run({}).out.find("records read"), std::string::npos);
  EXPECT_EQ(t.Run({"/EA,1", "/WA,2", "/LA,3"}).exitCode, 0);
  auto refused = t.Run({"/EA,1", "/WA,2", "/LA,3"});
  EXPECT_EQ(refused.exitCode, 7);
  EXPECT_EQ(refused.out.find("records read"), std::string::npos);
}

TEST(DiagnosticsE2e, EachTemplateThatCannotBeReadGetsANoteAndTheNightGoesOn) {
  MailBbs t;
  fs::remove(t.bbs.txtFiles / "Tolvanew.tpl");
  MakeReadOnly(t.bbs.txtFiles / "Tolvaner.tpl");
  auto r = t.Run(kAccount);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "Tolvane: " + (t.bbs.txtFiles / "Tolvanew.tpl").string() + " does not exist: no notices tonight\n" +
                       "Tolvane: " + (t.bbs.txtFiles / "Tolvaner.tpl").string() + " is read-only: no notices tonight\n");
  EXPECT_NE(r.out.find("1 de-rated, 0 notices posted, log "), std::string::npos) << r.out;
}

}  // namespace
