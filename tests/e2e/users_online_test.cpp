// Callers online through the built binary: USERON.BBS in the system directory names who
// is on, and their records are left exactly as read for the next night.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "notices/base_image.h"
#include "support/bbs_fixture.h"
#include "support/run_binary.h"
#include "support/traced_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::FixtureBbs;
using testing_support::MakeUseron;
using testing_support::ReadFile;
using testing_support::UserFields;
using testing_support::WriteFile;

constexpr std::uint8_t E = 0x01;

UserFields User(std::string name, std::int16_t credit, std::uint8_t flagsA = E) {
  UserFields u;
  u.name = std::move(name);
  u.credit = credit;
  u.flags = {flagsA, 0, 0, 0};
  u.carriedSeed = static_cast<std::uint8_t>(u.name.size() * 17);
  return u;
}

// The sysop, one to be warned, one whose credit runs out, one only debited, one the rules
// leave alone.
const std::vector<UserFields> kUsers = {User("SAM SYSOP", 5), User("JOHN SMITH", 22), User("MARY JONES", 1),
                                        User("DAVE BROWN", 30), User("NOT ENABLED", 9, 0)};
const std::string kLogHeader = "\xFE Tolvane v1.1  log file, created 07-Mar-90  09:05:03\r\n\r\n";

struct OnlineBbs {
  FixtureBbs bbs;
  explicit OnlineBbs(std::string systemPath = "") {
    testing_support::ConfigFields c;
    c.systemPath = std::move(systemPath);
    bbs.WriteConfig(c);
    bbs.WriteUsers(kUsers);
    WriteFile(bbs.root / "MESSAGES.RA", testing_support::MakeBoards({0}));
    WriteFile(bbs.txtFiles / "Tolvanew.tpl", std::string("Dear \x06W, \x06L days left.\r\n"));
    WriteFile(bbs.txtFiles / "Tolvaner.tpl", std::string("Dear \x06" "A, level \x06O.\r\n"));
    WriteFile(bbs.txtFiles / "Tolvanem.tpl", std::string("News for \x06" "A.\r\n"));
    testing_support::WriteEmptyMessageBase(bbs.msgBase);
  }
  testing_support::ProcessResult Night(const std::vector<std::string>& args) const {
    auto env = testing_support::FrozenClockEnv("1990-03-07 09:05:03");
    env["RA"] = bbs.root.string();
    return testing_support::RunProcess(TOLVANE_BINARY, args, env);
  }
  Bytes Users() const { return ReadFile(bbs.msgBase / "USERS.BBS"); }
  std::string Log() const {
    Bytes b = ReadFile(bbs.root / "Tolvane.log");
    return std::string(b.begin(), b.end());
  }
  std::vector<std::string> NoticesTo() const {
    std::vector<std::string> to;
    for (const auto& m : testing_support::DecodeBase(testing_support::ReadBaseFiles(bbs.msgBase)).messages) to.push_back(m.header.whoTo);
    return to;
  }
};

Bytes Record(const Bytes& file, std::size_t k) {
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(k * 158), file.begin() + static_cast<std::ptrdiff_t>((k + 1) * 158));
}

const std::vector<std::string> kAccount = {"/EA,1", "/WA,2", "/LA,3", "/Q", "/M1"};

class UsersOnline : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
  }
};

// Nobody online (no file, an empty file, free nodes with junk after an empty name, a
// node whose line byte is another's) is the night as it always was, byte for byte; a
// USERON.BBS or system directory that cannot be trusted is the same night with one line
// on standard error naming why.
TEST_F(UsersOnline, NobodyOnlineOrNotKnownIsTheSameNight) {
  OnlineBbs plain;
  auto base = plain.Night(kAccount);
  ASSERT_EQ(base.exitCode, 0) << base.out << base.err;
  EXPECT_EQ(base.err, "");
  EXPECT_EQ(plain.NoticesTo(), (std::vector<std::string>{"JOHN SMITH", "MARY JONES"}));
  EXPECT_EQ(plain.Log(), kLogHeader + "> 07-Mar-90 09:05:03  User    2 :- MARY JONES has been de-rated.\r\n");

  struct Case {
    const char* what;
    std::optional<Bytes> useron;
    std::string systemPath;  // "" the BBS directory
    std::string err;         // after "Tolvane: could not tell who is online, so no record is left alone: "
  };
  const fs::path nowhere = plain.bbs.dir.path() / "gone";
  const std::vector<Case> cases = {
      {"an empty USERON.BBS", Bytes{}, "", ""},
      {"free nodes with junk after an empty name",
       MakeUseron({{"", 1, false, 200, 0xEE}, {"", 2, false, 99, 0x41}, {"JOHN SMITH", 4}}), "", ""},
      {"a file of the wrong size", Bytes(215, 0), "", "USERON.BBS (*): its 215 bytes are not a whole number of 214-byte records"},
      {"a caller's handle length above 35", MakeUseron({{"JOHN SMITH", 1, false, 36}}), "",
       "USERON.BBS (*): the record of node 1 gives its handle a length of 36, above 35"},
      {"an unmapped system directory", std::nullopt, "Q:\\RA\\",
       "the system path Q:\\RA\\ in CONFIG.RA cannot be reached: TOLVANE_DRIVE_Q is not set"},
      {"a system directory that does not exist", std::nullopt, nowhere.string() + "/",
       "the system path " + nowhere.string() + "/ in CONFIG.RA cannot be reached: " + nowhere.string() +
           " does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnlineBbs t(c.systemPath);
    if (c.useron) WriteFile(t.bbs.root / "USERON.BBS", *c.useron);
    auto r = t.Night(kAccount);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testing_support::WithDirectoryShownAsDir(r.out, t.bbs.root.string()),
              testing_support::WithDirectoryShownAsDir(base.out, plain.bbs.root.string()));
    std::string err = c.err;
    if (std::size_t star = err.find('*'); star != std::string::npos)
      err.replace(star, 1, (t.bbs.root / "USERON.BBS").string());
    EXPECT_EQ(r.err, err.empty() ? "" : "Tolvane: could not tell who is online, so no record is left alone: " + err + "\n");
    EXPECT_EQ(t.Users(), plain.Users());
    EXPECT_EQ(t.NoticesTo(), plain.NoticesTo());
    EXPECT_EQ(t.Log(), plain.Log());
  }
}

// A caller online (by name, ignoring letter case and trailing blanks; hidden callers too;
// a crashed node's record alike) keeps the record exactly as read: no debit, no flag, no
// notice, and a line in the log and on standard error where the rules would have acted.
TEST_F(UsersOnline, ACallersRecordIsLeftForTheNextNight) {
  OnlineBbs plain;
  ASSERT_EQ(plain.Night(kAccount).exitCode, 0);
  const Bytes before = testing_support::MakeUserFile(kUsers);

  OnlineBbs t;
  // JOHN SMITH on node 2, "mary jones " hidden on node 3, and on node 4 the record a
  // crashed node left for NOT ENABLED, whom the rules leave alone anyway.
  WriteFile(t.bbs.root / "USERON.BBS",
            MakeUseron({{}, {"JOHN SMITH", 2}, {"mary jones ", 3, true}, {"Not Enabled", 4}}));
  // Without /Q, so that the summary line follows the final rows.
  auto r = t.Night({"/EA,1", "/WA,2", "/LA,3", "/M1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err,
            "Tolvane: User    1 :- JOHN SMITH is online on node 2: left for the next night\n"
            "Tolvane: User    2 :- MARY JONES is online on node 3: left for the next night\n");
  const Bytes after = t.Users(), plainAfter = plain.Users();
  for (std::size_t k : {1u, 2u, 4u}) EXPECT_EQ(Record(after, k), Record(before, k)) << k;
  for (std::size_t k : {0u, 3u}) EXPECT_EQ(Record(after, k), Record(plainAfter, k)) << k;
  EXPECT_TRUE(t.NoticesTo().empty());
  // The summary line counts the callers' records as read, not as debited, warned or de-rated.
  const std::string summary = "\n5 records read, 1 debited, 0 warned, 0 de-rated, 0 notices posted, log " +
                              (t.bbs.root / "Tolvane.log").string() + "\n";
  ASSERT_GT(r.out.size(), summary.size());
  EXPECT_EQ(r.out.substr(r.out.size() - summary.size()), summary);
  EXPECT_EQ(t.Log(), kLogHeader +
                         "> 07-Mar-90 09:05:03  User    1 :- JOHN SMITH is online on node 2: left for the next night\r\n"
                         "> 07-Mar-90 09:05:03  User    2 :- MARY JONES is online on node 3: left for the next night\r\n");

  // MailShot mode: the caller gets no mail shot and keeps the enabled flag.
  OnlineBbs m;
  WriteFile(m.bbs.root / "USERON.BBS", MakeUseron({{"DAVE BROWN", 1}}));
  auto shot = m.Night({"/EA,1", "/Q", "/M1"});
  ASSERT_EQ(shot.exitCode, 0) << shot.err;
  EXPECT_EQ(Record(m.Users(), 3), Record(before, 3));
  EXPECT_EQ(m.NoticesTo(), (std::vector<std::string>{"JOHN SMITH", "MARY JONES"}));
  EXPECT_EQ(shot.err, "Tolvane: User    3 :- DAVE BROWN is online on node 1: left for the next night\n");
  EXPECT_EQ(shot.out, "");  // /Q: a good night prints nothing
}

// The status screen counts a caller's record in "Users on" and the sums, not among the
// accounts adjusted: the final figures of a night without the screen's /Q.
TEST_F(UsersOnline, TheScreenCountsTheCallerAsARecordTheRulesLeaveAlone) {
  OnlineBbs plain, t;
  WriteFile(t.bbs.root / "USERON.BBS", MakeUseron({{"DAVE BROWN", 1}}));
  const std::vector<std::string> args = {"/EA,1", "/WA,2", "/LA,3"};
  auto a = plain.Night(args), b = t.Night(args);
  ASSERT_EQ(a.exitCode, 0);
  ASSERT_EQ(b.exitCode, 0);
  for (const char* line : {"Users on The Test Board : 5", "Adjusted Accounts : 3", "Pending Renewals  : 1"})
    EXPECT_NE(a.out.find(line), std::string::npos) << line << "\n" << a.out;
  // DAVE BROWN, online, is not debited.
  for (const char* line : {"Users on The Test Board : 5", "Adjusted Accounts : 2", "Pending Renewals  : 1"})
    EXPECT_NE(b.out.find(line), std::string::npos) << line << "\n" << b.out;
}

}  // namespace
