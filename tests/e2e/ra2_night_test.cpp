// Nights on RA 2.x files through the built binary: the same night as on RA 1.x files,
// the wider fields at their edges, and the real files of another BBS package.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bbs/bytes.h"
#include "bbs/user_record.h"
#include "e2e/tree_snapshot.h"
#include "notices/base_image.h"
#include "support/bbs_fixture.h"
#include "support/real_files.h"
#include "support/run_binary.h"
#include "support/traced_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ConfigFields;
using testing_support::FixtureBbs;
using testing_support::Ra2UserFields;
using testing_support::ReadFile;
using testing_support::TreeSnapshot;
using testing_support::UserFields;
using testing_support::WriteFile;

constexpr std::uint8_t E = 0x01, W = 0x02, L = 0x04;  // group A bits 1, 2 and 3
// Every user code of the templates, so that a notice quotes each field.
const std::string kWarning =
    "\x0bSYour account\r\nDear \x06W (\x06" "A of \x06" "B), \x06L days left. Last on \x06" "F \x06G; "
    "\x06M msgs, read \x06N, level \x06O, \x06P calls, \x06Q up \x06R k, \x06S down \x06T k, \x06U min, "
    "\x06V lines.\r\n";
const std::string kReduced = "Dear \x06" "A, your level is now \x06O and credit \x06L.\r\x1a";

// The clock stands still for the whole night (libfaketime preloaded, file times real).
testing_support::ProcessResult Night(const fs::path& ra, const std::vector<std::string>& args,
                                     std::map<std::string, std::string> env = {}) {
  for (const auto& [name, value] : testing_support::FrozenClockEnv("1990-03-07 09:05:03")) env[name] = value;
  env["RA"] = ra.string();
  return testing_support::RunProcess(TOLVANE_BINARY, args, env);
}

Ra2UserFields Ra2Of(const UserFields& u) {
  Ra2UserFields r;
  r.name = u.name, r.city = u.city, r.flags = u.flags, r.credit = u.credit, r.security = static_cast<std::uint16_t>(u.security);
  r.msgsPosted = static_cast<std::uint16_t>(u.msgsPosted), r.lastRead = u.lastRead, r.timesCalled = u.timesCalled;
  r.uploads = u.uploads, r.downloads = u.downloads, r.uploadKb = u.uploadKb, r.downloadKb = u.downloadKb;
  r.elapsed = u.elapsed, r.screenLength = static_cast<std::uint16_t>(u.screenLength);
  r.lastTime = u.lastTime, r.lastDate = u.lastDate;
  r.carriedSeed = static_cast<std::uint8_t>(u.name.size() * 13);
  return r;
}

UserFields User(std::string name, std::int16_t credit, std::uint8_t flagsA = E) {
  UserFields u;
  u.name = std::move(name);
  u.credit = credit;
  u.flags = {flagsA, 0, 0, 0};
  const auto n = static_cast<std::int16_t>(u.name.size());
  u.msgsPosted = n, u.lastRead = n * 3, u.timesCalled = n * 5, u.uploads = n * 7, u.downloads = n * 11;
  u.uploadKb = n * 13, u.downloadKb = n * 17, u.elapsed = n, u.screenLength = 25;
  return u;
}

// A BBS of either generation: CONFIG.RA, MESSAGES.RA with board 1 local, the templates
// and a base holding two earlier messages.
struct GenerationBbs {
  FixtureBbs bbs;
  explicit GenerationBbs(bool ra2) {
    ConfigFields c;
    c.size = ra2 ? testing_support::kRa2ConfigBytes : 3191;
    bbs.WriteConfig(c);
    WriteFile(bbs.root / "MESSAGES.RA", ra2 ? testing_support::MakeRa2Boards({{0, 0, false}, {0, 1, false}})
                                            : testing_support::MakeBoards({0, 1}));
    WriteFile(bbs.txtFiles / "Tolvanew.tpl", kWarning);
    WriteFile(bbs.txtFiles / "Tolvaner.tpl", kReduced);
    WriteFile(bbs.txtFiles / "Tolvanem.tpl", kWarning);
    testing_support::BaseImage base;
    testing_support::AddMessage(base, {1, 1, "An earlier message\r", "JOHN SMITH"});
    testing_support::AddMessage(base, {2, 2, std::string(300, 'e'), "MARY JONES"});
    testing_support::WriteBaseFiles(bbs.msgBase, base);
  }
  fs::path Users() const { return bbs.msgBase / "USERS.BBS"; }
  testing_support::BaseImage ReadBase() const { return testing_support::ReadBaseFiles(bbs.msgBase); }
  std::map<std::string, Bytes> Outputs() const {
    std::map<std::string, Bytes> out;
    for (const auto& name : testing_support::kBaseFileNames) out[std::string(name)] = ReadFile(bbs.msgBase / std::string(name));
    out["Tolvane.log"] = fs::exists(bbs.root / "Tolvane.log") ? ReadFile(bbs.root / "Tolvane.log") : Bytes{};
    return out;
  }
};

class Ra2Night : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
  }
};

// The same users as 1.x and as 2.x records, the same nights: the same report on the
// screen, log lines and notices byte for byte, and the same changes in the records, every
// other byte of a 2.x record carried as it came.
TEST_F(Ra2Night, EndsWithTheSameFiguresAndNoticesAsTheSameNightOnRa1) {
  const std::vector<UserFields> users = {User("SAM SYSOP", 5),    User("JOHN SMITH", 22), User("MARY JONES", 1),
                                         User("PAT LEE", 22, E | W), User("DAVE BROWN", 30), User("KIM PARK", 0),
                                         User("ERIN WOLF", -1),   User("NOT ENABLED", 9, 0), User("LOWERED", 40, E | L)};
  struct Mode {
    const char* what;
    std::vector<std::string> args;
  };
  for (const Mode& mode : {Mode{"account", {"/EA,1", "/WA,2", "/LA,3", "/M1"}},
                           Mode{"account, no screen", {"/EA,1", "/WA,2", "/LA,3", "/M1", "/Q"}},
                           Mode{"MailShot", {"/EA,1", "/M1"}}}) {
    SCOPED_TRACE(mode.what);
    GenerationBbs ra1(false), ra2(true);
    WriteFile(ra1.Users(), testing_support::MakeUserFile(users));
    std::vector<Ra2UserFields> ra2Users;
    for (const auto& u : users) ra2Users.push_back(Ra2Of(u));
    ra2.bbs.WriteRa2Users(ra2Users);

    auto one = Night(ra1.bbs.root, mode.args), two = Night(ra2.bbs.root, mode.args);
    ASSERT_EQ(one.exitCode, 0) << one.out << one.err;
    EXPECT_EQ(two.exitCode, 0) << two.out << two.err;
    // The summary line counts the 2.x records as it counts the 1.x ones.
    EXPECT_EQ(testing_support::WithDirectoryShownAsDir(two.out, ra2.bbs.root.string()),
              testing_support::WithDirectoryShownAsDir(one.out, ra1.bbs.root.string()));
    EXPECT_EQ(two.err, "");
    EXPECT_TRUE(ra2.Outputs() == ra1.Outputs()) << "the notices or the log differ";
    EXPECT_GE(testing_support::DecodeBase(ra2.ReadBase()).messages.size(), 4u);  // notices posted

    // What the 1.x night changed (credit, security, flags), applied to the 2.x records.
    const Bytes after1 = ReadFile(ra1.Users());
    ASSERT_EQ(after1.size(), users.size() * 158);
    std::vector<Ra2UserFields> expected = ra2Users;
    for (std::size_t i = 0; i < users.size(); ++i) {
      bbs::UserRecord r = bbs::UserCodecFor(bbs::RaGeneration::kRa1).Decode(std::span(after1).subspan(i * 158));
      expected[i].credit = r.credit;
      expected[i].security = static_cast<std::uint16_t>(r.security);
      expected[i].flags = r.flags;
    }
    EXPECT_EQ(ReadFile(ra2.Users()), testing_support::MakeRa2UserFile(expected));
    EXPECT_EQ(ReadFile(ra2.bbs.msgBase / "USERS.OLD"), testing_support::MakeRa2UserFile(ra2Users));
  }
}

Ra2UserFields Ra2User(std::string name, std::int32_t credit, std::uint16_t security = 10) {
  Ra2UserFields u;
  u.name = std::move(name);
  u.credit = credit;
  u.security = security;
  u.flags = {E, 0, 0, 0};
  u.carriedSeed = static_cast<std::uint8_t>(u.name.size() * 29);
  return u;
}

// Credit, security and the counters beyond what 1.x words hold: the rules work on the
// 32-bit credit and the unsigned level, the sums run in 64 bits and the screen shows
// them in full.
TEST_F(Ra2Night, TheWiderFieldsAtTheirEdges) {
  GenerationBbs t(true);
  std::vector<Ra2UserFields> users = {Ra2User("SAM SYSOP", 5),
                                      Ra2User("BIG CREDIT", 40000),
                                      Ra2User("WARNED BIG", 65557),
                                      Ra2User("MINUS ONE", -1),
                                      Ra2User("LAST DAY", 1),
                                      Ra2User("HIGH LEVEL", 30, 40000),
                                      Ra2User("ABOVE CUTOFF", 30, 40001),
                                      Ra2User("COUNTERS", -1)};
  users[7].uploads = users[7].downloads = 2147483647;
  users[7].uploadKb = users[7].downloadKb = 2147483647;
  users[1].uploads = users[1].downloads = 2147483647;
  users[1].uploadKb = 2147483647, users[1].downloadKb = 2147483647;
  t.bbs.WriteRa2Users(users);
  // Warned from 65557 - 65536: a 1.x word would have seen 21 days.
  auto r = Night(t.bbs.root, {"/EA,1", "/WA,2", "/LA,3", "/C40000", "/R50000", "/D21", "/M1"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  std::vector<Ra2UserFields> expected = users;
  expected[1].credit = 39999;                      // debited, not warned
  expected[2].credit = 65556;                      // debited, not warned
  expected[4].credit = 0, expected[4].security = 50000, expected[4].flags = {E | L, 0, 0, 0};
  expected[5].credit = 29;                         // a level of 40000 is at the cut-off
  EXPECT_EQ(ReadFile(t.Users()), testing_support::MakeRa2UserFile(expected));
  // Three users debited, one lowered; the sums of two records of 2^31 - 1 each in full.
  EXPECT_NE(r.out.find("4294967294"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("-2"), std::string::npos) << r.out;
  testing_support::DecodedBase base = testing_support::DecodeBase(t.ReadBase());
  ASSERT_EQ(base.messages.size(), 3u);
  EXPECT_EQ(base.messages[2].header.whoTo, "LAST DAY");
  EXPECT_EQ(base.messages[2].text, "Dear LAST DAY, your level is now 50000 and credit 0.\r\r\r--- Tolvane v1.1 \r");
}

// Board n by area number once any record has one; a board no record has, and a JAM
// area, end the night as a non-local board does, the JAM area with a line saying so.
TEST_F(Ra2Night, BoardsByAreaNumberAndJamAreas) {
  struct Case {
    const char* what;
    std::vector<testing_support::Ra2Board> boards;
    int board, exitCode;
    const char* why;  // what the line says of the board, "" for the JAM area's line
  };
  const std::vector<Case> cases = {
      {"area number 3 at position 1", {{3, 0, false}, {1, 2, false}}, 3, 0, ""},
      {"position 1 is area 3, not area 1", {{3, 0, false}, {1, 2, false}}, 1, 8,
       "board 1 in MESSAGES is an echo mail area; local boards: 3"},
      {"no record has area 2", {{3, 0, false}, {1, 0, false}}, 2, 8,
       "board 2 in MESSAGES is no board of it (it holds 2 boards); local boards: 1, 3"},
      {"a JAM area", {{0, 0, false}, {0, 0, true}}, 2, 8, ""},
      {"past the end", {{0, 0, false}}, 2, 8, "board 2 in MESSAGES is no board of it (it holds 1 board); local boards: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GenerationBbs t(true);
    WriteFile(t.bbs.root / "MESSAGES.RA", testing_support::MakeRa2Boards(c.boards));
    t.bbs.WriteRa2Users({Ra2User("SAM SYSOP", 5), Ra2User("JOHN SMITH", 21)});
    WriteFile(t.bbs.root / "Tolvane.dat", Bytes{});
    const auto before = TreeSnapshot(t.bbs.dir.path());
    auto r = Night(t.bbs.root, {"/EA,1", "/WA,2", "/LA,3", "/Q", "/O", "/M" + std::to_string(c.board)});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    if (c.exitCode == 0) continue;
    EXPECT_NE(r.out.find("Error; Trying to use a Non-Local Message Board!"), std::string::npos) << r.out;
    std::string why = c.why;
    if (!why.empty()) why.replace(why.find("MESSAGES"), 8, (t.bbs.root / "MESSAGES.RA").string());
    EXPECT_EQ(r.err, why.empty() ? "Tolvane: board 2 in " + (t.bbs.root / "MESSAGES.RA").string() +
                                       " is a JAM area, which has no Hudson board to post notices to\n"
                                 : "Tolvane: " + why + "\n");
    EXPECT_TRUE(TreeSnapshot(t.bbs.dir.path()) == before) << "a file changed";
  }
}

// The real CONFIG.RA, MESSAGES.RA and Hudson base of another BBS package with 1016-byte
// user records of our own: a night posts to board 1 after the base's own message, which
// stays byte for byte; /M21, /M50 and /M100 are JAM areas.
TEST_F(Ra2Night, TheRealFilesOfAnotherPackage) {
  std::optional<Bytes> config = testing_support::RealBbsFile("CONFIG.RA"),
                       boards = testing_support::RealBbsFile("MESSAGES.RA");
  if (!config || !boards) GTEST_SKIP() << testing_support::kNoRealFiles;
  const char* const baseNames[] = {"MSGINFO.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"};
  testing_support::BaseImage real;
  for (int i = 0; i < notices::kBaseFileCount; ++i) {
    std::optional<Bytes> b = testing_support::RealBbsFile(baseNames[i]);
    if (!b) GTEST_SKIP() << testing_support::kNoRealFiles;
    real[i] = *b;
  }
  // Its paths: text files E:\BBS\ANSI\, message base E:\BBS\MSG\.
  auto build = [&](FixtureBbs& bbs) {
    const fs::path e = bbs.dir.path() / "e";
    fs::create_directories(e / "BBS" / "MSG");
    fs::create_directories(e / "BBS" / "ANSI");
    WriteFile(bbs.root / "CONFIG.RA", *config);
    WriteFile(bbs.root / "MESSAGES.RA", *boards);
    WriteFile(bbs.root / "Tolvane.dat", Bytes{});
    for (int i = 0; i < notices::kBaseFileCount; ++i) WriteFile(e / "BBS" / "MSG" / baseNames[i], real[i]);
    WriteFile(e / "BBS" / "ANSI" / "Tolvanew.tpl", kWarning);
    WriteFile(e / "BBS" / "ANSI" / "Tolvaner.tpl", kReduced);
    WriteFile(e / "BBS" / "MSG" / "USERS.BBS",
              testing_support::MakeRa2UserFile({Ra2User("SYSOP", 5), Ra2User("JOHN SMITH", 21), Ra2User("MARY JONES", 1)}));
    return std::map<std::string, std::string>{{"TOLVANE_DRIVE_E", e.string()}};
  };
  {
    FixtureBbs bbs;
    auto env = build(bbs);
    auto r = Night(bbs.root, {"/EA,1", "/WA,2", "/LA,3", "/Q", "/M1"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    testing_support::BaseImage after;
    for (int i = 0; i < notices::kBaseFileCount; ++i)
      after[i] = ReadFile(bbs.dir.path() / "e" / "BBS" / "MSG" / baseNames[i]);
    // The base's own message, byte for byte, ahead of the two notices.
    for (int i : {notices::kMsgToIdx, notices::kMsgIdx, notices::kMsgHdr, notices::kMsgTxt}) {
      ASSERT_GT(after[i].size(), real[i].size()) << baseNames[i];
      EXPECT_TRUE(std::equal(real[i].begin(), real[i].end(), after[i].begin())) << baseNames[i];
    }
    testing_support::DecodedBase decoded = testing_support::DecodeBase(after);
    ASSERT_EQ(decoded.messages.size(), 3u);
    EXPECT_EQ(decoded.messages[1].header.whoTo, "JOHN SMITH");
    EXPECT_EQ(decoded.messages[1].header.board, 1);
    EXPECT_EQ(decoded.messages[1].header.msgNum, 2);
    EXPECT_EQ(decoded.messages[2].header.whoTo, "MARY JONES");
    bbs::BaseInfo info = bbs::DecodeBaseInfo(after[notices::kMsgInfo]);
    EXPECT_EQ(info.highMsg, 3);
    EXPECT_EQ(info.activeOnBoard[0], 3);
  }
  for (int board : {21, 50, 100}) {
    SCOPED_TRACE(board);
    FixtureBbs bbs;
    auto env = build(bbs);
    const auto before = TreeSnapshot(bbs.dir.path());
    auto r = Night(bbs.root, {"/EA,1", "/WA,2", "/LA,3", "/Q", "/M" + std::to_string(board)}, env);
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_EQ(r.err, "Tolvane: board " + std::to_string(board) + " in " + (bbs.root / "MESSAGES.RA").string() +
                         " is a JAM area, which has no Hudson board to post notices to\n");
    EXPECT_TRUE(TreeSnapshot(bbs.dir.path()) == before) << "a file changed";
  }
}

}  // namespace
