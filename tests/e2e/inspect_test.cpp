// tolvane-inspect end to end: the built inspector on fixture BBSes, its answers checked
// against the files and against what the real run then does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bbs/bytes.h"
#include "bbs/user_record.h"
#include "e2e/json_value.h"
#include "e2e/tree_snapshot.h"
#include "support/bbs_fixture.h"
#include "support/locks.h"
#include "support/run_binary.h"

namespace {

using testing_support::Bytes;
using testing_support::FixtureBbs;
using testing_support::JsonValue;
using testing_support::ParseJson;
using testing_support::ProcessResult;
using testing_support::UserFields;
namespace fs = std::filesystem;

// The inspector is looked for in the directory that holds TOLVANE_BINARY, so both programs must be
// built into the same place.
const std::string kInspect = (fs::path(TOLVANE_BINARY).parent_path() / "tolvane-inspect").string();

// Flag n of group A is bit n-1, hence 1, 2 and 4 for flags 1, 2 and 3. They can be joined with |,
// as in kE | kW = 3.
constexpr std::uint8_t kE = 1, kW = 2, kL = 4;  // /EA,1 /WA,2 /LA,3

// The upload figure is derived from the credit: 500 gives 1500 and -3 gives -9. A credit above
// 10922 would no longer fit the 16-bit field after the multiplication by 3. The default level 10
// stays under the cut-off 20 that the user list test asks for.
UserFields User(const std::string& name, std::uint8_t flagsA, std::int16_t credit, std::int16_t security = 10) {
  UserFields u;
  u.name = name;
  u.flags = {flagsA, 0, 0, 0};
  u.credit = credit;
  u.security = security;
  u.uploadKb = static_cast<std::int16_t>(credit * 3);
  u.downloadKb = 100;
  return u;
}

// A BBS whose users meet every row of the account rules under /D10 /C20 /R5.
std::vector<UserFields> RuleUsers() {
  // The position in this list is the user number, and tests pick users by it: 0 Sam, 1 Ann, 2 Ben,
  // 4 Dan, 7 Gus, 8 Hal. The count matters too, since 12 records of 158 bytes make the 1896 bytes
  // a later message quotes. Reordering or adding users means changing those tests.
  return {User("Sam Sysop", kE, 500, 255), User("Ann Credit", kE, 40),     User("Ben Window", kE, 11),
          User("Cat Warned", kE | kW, 5),  User("Dan Lastday", kE | kW, 1), User("Eve Expired", kE, 0),
          User("Fay Negative", kE, -3),    User("Gus Disabled", 0, 1),      User("Hal High", kE, 1, 21),
          User("Ida Edge", kE, 11, 20),    User("Jo Renewed", kE | kW | kL, 30), User("Kim Low", kE, 1, 3)};
}

// A BBS complete enough for a night with kNight to end with 0. Tests build a fresh one and then
// damage or change it, because a real run alters the user file and the message base.
struct InspectBbs : FixtureBbs {
  // Handed to both programs by Inspect and Run, so erasing RA here takes it away from either one.
  std::map<std::string, std::string> env;
  InspectBbs() {
    WriteConfig();
    WriteUsers(RuleUsers());
    // Two boards: /M1 is accepted for notices, while /M2 is the echo board on which preview and
    // run both end with 8.
    testing_support::WriteFile(root / "MESSAGES.RA", testing_support::MakeBoards({0, 1}));
    // The base starts with a msghdr.bbs of 0 bytes, and tests read a size still at 0 as proof that
    // nothing was posted.
    testing_support::WriteEmptyMessageBase(msgBase);
    // Only the W and R templates are written. TOLVANEM.TPL stays absent, which the templates test
    // relies on when it expects the third entry not to be present.
    testing_support::WriteFile(txtFiles / "TOLVANEW.TPL", std::string("\x0bSRenew soon\r\nDear \x06W, \x06L days.\r\n"));
    // The literal is split before the A because A is a hex digit: "\x06A" would be read as the
    // single character 0x6A instead of the control byte followed by a letter.
    testing_support::WriteFile(txtFiles / "TOLVANER.TPL", std::string("Level now \x06O, \x06" "A.\r\n"));
    env["RA"] = root.string();
  }
  // Returns exit code and both output streams unjudged, for tests that expect a failure or look at
  // the plain text.
  ProcessResult Inspect(const std::vector<std::string>& args) const {
    return testing_support::RunProcess(kInspect, args, env);
  }
  // Runs the real night, which writes to the fixture. Where a test compares it with a preview, the
  // preview has to come first.
  ProcessResult Run(const std::vector<std::string>& args) const {
    return testing_support::RunProcess(TOLVANE_BINARY, args, env);
  }
  // Puts --json right after the command, so {"users", "/EA,1"} becomes {"users", "--json",
  // "/EA,1"}. The list must hold at least the command, since begin() + 1 needs an element to step
  // over. It is taken by value because it is changed here.
  JsonValue InspectJson(std::vector<std::string> args) const {
    args.insert(args.begin() + 1, "--json");
    ProcessResult r = Inspect(args);
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value. Exit code 0 is
    // demanded even where a preview foretells a failing night: without --check that code is found
    // only in the JSON.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ParseJson(r.out);
  }
};

// CONFIG.RA of an RA 2.x system, naming the fixture's directories.
testing_support::ConfigFields Ra2Config() {
  // Only the file size differs from the default configuration, and that is what makes the
  // inspector report the RA 2.x generation.
  testing_support::ConfigFields c;
  c.size = testing_support::kRa2ConfigBytes;
  return c;
}

// The account-mode options, shared by preview and real run so that both are asked for the same
// night.
const std::vector<std::string> kNight = {"/EA,1", "/WA,2", "/LA,3", "/D10", "/M1"};

// Decodes the user file independently of the inspector, to have something to hold its answers
// against. It knows the 158-byte layout only, so it is no use on a file from WriteRa2Users.
std::vector<bbs::UserRecord> Users(const fs::path& file) {
  Bytes b = testing_support::ReadFile(file);
  std::vector<bbs::UserRecord> users;
  // Only whole records are decoded: of 200 bytes the first 158 give one user and the remaining 42
  // are passed over. An empty file gives an empty list.
  for (std::size_t at = 0; at + 158 <= b.size(); at += 158)
    users.push_back(bbs::DecodeUserRecord(std::span<const std::uint8_t, 158>(b.data() + at, 158)));
  return users;
}

TEST(InspectUsers, ListsEveryRecordWithItsAccountability) {
  InspectBbs bbs;
  JsonValue users = bbs.InspectJson({"users", "/EA,1", "/C20"})["users"];
  std::vector<UserFields> expected = RuleUsers();
  // An ASSERT, because the loop below indexes the answer by the position in the expected list.
  ASSERT_EQ(users.array.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    // The log's numbers: the system operator is user 0.
    EXPECT_EQ(users[i]["number"].Int(), static_cast<std::int64_t>(i));
    EXPECT_EQ(users[i]["name"].string, expected[i].name);
    EXPECT_EQ(users[i]["credit"].Int(), expected[i].credit);
    EXPECT_EQ(users[i]["security"].Int(), expected[i].security);
    // The rule worked out separately from the inspector. The cut-off is inclusive: Ida at 20 is
    // accountable, Hal at 21 is not. Credit plays no part, so Eve with 0 and Fay with -3 count as
    // accountable as well.
    bool accountable = i > 0 && (expected[i].flags[0] & kE) && expected[i].security <= 20;
    EXPECT_EQ(users[i]["accountable"].boolean, accountable);
  }
  // User 4 is Dan with kE | kW = 3. The lowest bit is shown leftmost, so bits 0 and 1 give
  // "XX------", followed by the three empty groups.
  EXPECT_EQ(users[4]["flags"].string, "XX------  --------  --------  --------");

  ProcessResult plain = bbs.Inspect({"users", "/EA,1"});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_NE(plain.out.find("number  name "), std::string::npos) << plain.out;
  // The number is right-aligned to the six columns of its heading, hence five spaces before the 1.
  EXPECT_NE(plain.out.find("     1  Ann Credit "), std::string::npos) << plain.out;
  // Each record left alone says why, as the night tests it.
  EXPECT_EQ(users[0]["why"].string, "user 0, the system operator");
  // An empty reason goes with an accountable user.
  EXPECT_EQ(users[1]["why"].string, "");
  EXPECT_EQ(users[7]["why"].string, "enabled flag A,1 not set");
  // The cut-off named in the reason is the one given as /C20. The plain listing above was run
  // without /C, so this reason is looked for in the JSON only.
  EXPECT_EQ(users[8]["why"].string, "security level 21 above the cut-off 20");
  EXPECT_NE(plain.out.find("no: enabled flag A,1 not set"), std::string::npos) << plain.out;
}

TEST(InspectVersion, IsTheBannersVersion) {
  InspectBbs bbs;
  ProcessResult r = bbs.Inspect({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  // The whole output is compared, so a new version number has to be entered here, and also in the
  // "--- Tolvane v1.1" line that the message test looks for.
  EXPECT_EQ(r.out, "tolvane-inspect v1.1\n");
}

// preview --check ends as the night would, and like every preview changes nothing.
TEST(InspectPreview, CheckEndsWithTheNightsOwnCode) {
  // One state of the BBS, the options for it and the code expected. prepare gets a fresh BBS
  // before the inspector is started.
  struct Case {
    const char* what;
    std::function<void(InspectBbs&)> prepare;
    std::vector<std::string> options;
    int exitCode;
  };
  // For code 7 the earlier run is really made, inside prepare and moments before the preview. An
  // ASSERT failing there leaves only the lambda: the failure is recorded, but the loop body goes
  // on.
  const std::vector<Case> cases = {
      {"a good night", [](InspectBbs&) {}, kNight, 0},
      {"no USERS.BBS", [](InspectBbs& b) { fs::remove(b.msgBase / "USERS.BBS"); }, kNight, 3},
      {"a good run an hour ago",
       [](InspectBbs& b) { ASSERT_EQ(testing_support::RunProcess(TOLVANE_BINARY, kNight, b.env).exitCode, 0); },
       kNight, 7},
      {"no argument", [](InspectBbs&) {}, {}, 6},
      {"a duplicated flag", [](InspectBbs&) {}, {"/EA,1", "/WA,1", "/LA,3"}, 12},
      {"RA not set", [](InspectBbs& b) { b.env.erase("RA"); }, kNight, 1},
      {"no CONFIG.RA", [](InspectBbs& b) { fs::remove(b.root / "CONFIG.RA"); }, kNight, 2},
  };
  for (const Case& c : cases) {
    for (bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (json ? " --json" : ""));
      // Built anew for each pair of case and output form, as prepare removes files or runs a night
      // and must not be applied twice to the same tree.
      InspectBbs bbs;
      c.prepare(bbs);
      // Taken after prepare, so that its own changes belong to the starting state and only the
      // inspector's would show up as a difference.
      const auto before = testing_support::TreeSnapshot(bbs.dir.path());
      // --check turns the foretold code into the exit code of the process itself. Without it a
      // preview of a failing night still exits with 0.
      std::vector<std::string> args{"preview", "--check"};
      if (json) args.push_back("--json");
      args.insert(args.end(), c.options.begin(), c.options.end());
      ProcessResult r = bbs.Inspect(args);
      EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
      // No state file, no USERS.$$$, no MBUNLOCK.NOW: nothing new and nothing changed.
      EXPECT_EQ(testing_support::TreeSnapshot(bbs.dir.path()), before);
      if (c.exitCode == 7) {
        EXPECT_NE(r.err.find("a run is allowed from"), std::string::npos) << r.err;
      }
      // On a good night nothing may go to the error stream, in either output form.
      if (c.exitCode == 0) {
        EXPECT_EQ(r.err, "");
      }
    }
  }
}

// A name is code page 437 data: its letters are glyphs, and an escape sequence in it
// reaches the terminal with each control byte as "?".
TEST(InspectUsers, ShowsNamesAsGlyphsNeverAsControlCharacters) {
  InspectBbs bbs;
  std::vector<UserFields> users = RuleUsers();
  // Holds three control bytes, two ESC and one BEL, which give the three question marks expected
  // below. Bytes 0x94 and 0x81 are letters in code page 437, ö and ü, and must come out as those.
  users[1].name = "\x1b[2J\x1b]0;owned\x07J\x94rg \x81";
  bbs.WriteUsers(users);
  ProcessResult plain = bbs.Inspect({"users"});
  EXPECT_EQ(plain.exitCode, 0);
  // The whole output is searched and not just the one row, so a raw control byte printed anywhere
  // fails the test.
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(plain.out.find('\x07'), std::string::npos);
  EXPECT_NE(plain.out.find("?[2J?]0;owned?J\u00f6rg \u00fc"), std::string::npos) << plain.out;
  EXPECT_EQ(bbs.InspectJson({"users"})["users"][1]["name"].string, "?[2J?]0;owned?J\u00f6rg \u00fc");
}

// An RA 2.x system: CONFIG.RA of 6331 bytes, 1016-byte user records with wide fields.
TEST(InspectUsers, ReadsRa2UserRecordsAtTheirWidths) {
  InspectBbs bbs;
  bbs.WriteConfig(Ra2Config());
  // Credit is 32 bits wide here and security is unsigned. The value 40000 is chosen because it
  // does not fit a signed 16-bit field: read that way it would turn into -25536, and Ben would
  // seem to be below the cut-off.
  auto user = [](const std::string& name, std::int32_t credit, std::uint16_t security) {
    testing_support::Ra2UserFields f;
    f.name = name;
    f.credit = credit;
    f.security = security;
    f.flags = {kE, 0, 0, 0};
    return f;
  };
  bbs.WriteRa2Users({user("Sam Sysop", 5, 255), user("Ann Plenty", 40000, 10), user("Ben High", 3, 40000),
                     user("Cy Minus", -1, 10)});

  JsonValue json = bbs.InspectJson({"users", "/EA,1", "/C20"});
  EXPECT_EQ(json["generation"].string, "RA 2.x");
  const JsonValue& list = json["users"];
  ASSERT_EQ(list.array.size(), 4u);
  EXPECT_EQ(list[1]["credit"].Int(), 40000);
  EXPECT_TRUE(list[1]["accountable"].boolean);
  EXPECT_EQ(list[2]["security"].Int(), 40000);
  EXPECT_FALSE(list[2]["accountable"].boolean);  // above the cut-off, not a negative level
  EXPECT_EQ(list[3]["credit"].Int(), -1);

  // 158-byte records beside a 2.x CONFIG.RA do not fit it.
  bbs.WriteUsers(RuleUsers());
  // 1896 = 1016 + 880, so the file is no whole number of 2.x records. The `users` command has its
  // own code 3 for this, whereas a preview foretells the night's 15 for the same mismatch.
  ProcessResult misfit = bbs.Inspect({"users"});
  EXPECT_EQ(misfit.exitCode, 3);
  EXPECT_EQ(misfit.out, "");  // refused before any row
  EXPECT_NE(misfit.err.find("1896 bytes are not a whole number of the 1016-byte user records"), std::string::npos)
      << misfit.err;
}

// The preview of an RA 2.x night reads the records at their widths and sums in 64 bits;
// a user file of the other generation ends it as the night would (15).
TEST(InspectPreview, ForetellsAnRa2Night) {
  InspectBbs bbs;
  bbs.WriteConfig(Ra2Config());
  testing_support::WriteFile(bbs.root / "MESSAGES.RA", testing_support::MakeRa2Boards({{0, 0, false}}));
  std::vector<testing_support::Ra2UserFields> users(3);
  users[0].name = "Sam Sysop", users[1].name = "Ann Plenty", users[2].name = "Ben Lastday";
  users[1].credit = 40000, users[2].credit = 1;
  // Each user gets the largest signed 32-bit number of uploads, so that the sum over three can
  // only be right if it is kept in a wider type.
  for (auto& u : users) u.flags = {kE, 0, 0, 0}, u.uploads = 2147483647;
  bbs.WriteRa2Users(users);

  JsonValue preview = bbs.InspectJson({"preview", "/EA,1", "/WA,2", "/LA,3", "/M1"});
  EXPECT_EQ(preview["exitCode"].Int(), 0) << preview["ending"].string;
  EXPECT_EQ(preview["users"][1]["creditAfter"].Int(), 39999);
  // Ben's single credit is used up by this night, which leaves his level at 5 although no /R
  // option is given.
  EXPECT_EQ(preview["users"][2]["securityAfter"].Int(), 5);
  // The sum is 6442450941. The factor is made 64 bits wide before multiplying, as the product
  // would overflow in plain int.
  EXPECT_EQ(preview["totals"]["totalUploads"].Int(), 3 * std::int64_t{2147483647});
  EXPECT_EQ(preview["totals"]["noticesPosted"].Int(), 1);
  EXPECT_EQ(preview["userFileProblem"].string, "");

  bbs.WriteUsers(RuleUsers());
  // The preview itself still succeeds, which InspectJson checks. The 15 is the foretold code
  // carried in its answer.
  JsonValue misfit = bbs.InspectJson({"preview", "/EA,1", "/WA,2", "/LA,3"});
  EXPECT_EQ(misfit["exitCode"].Int(), 15);
  EXPECT_EQ(misfit["ending"].string, "Error; USERS.BBS does not fit this RA version!");
}

// A caller online: the preview and the user list show whose record a night leaves alone.
TEST(InspectPreview, ShowsCallersOnlineLeftAlone) {
  InspectBbs bbs;
  // The first entry is left empty and the second puts Ann on node 2.
  testing_support::WriteFile(bbs.root / "USERON.BBS", testing_support::MakeUseron({{}, {"Ann Credit", 2}}));

  JsonValue preview = bbs.InspectJson({"preview", "/EA,1", "/WA,2", "/LA,3", "/D10"});
  const JsonValue& ann = preview["users"][1];
  EXPECT_EQ(ann["onlineNode"].Int(), 2);
  EXPECT_EQ(ann["action"].string, "left alone: online on node 2");
  EXPECT_EQ(ann["creditAfter"].Int(), ann["creditBefore"].Int());
  EXPECT_NE(ann["logLine"].string.find("Ann Credit is online on node 2: left for the next night"), std::string::npos);
  // The number shown is the one the log gives the user.
  EXPECT_EQ(ann["number"].Int(), 1);
  EXPECT_NE(ann["logLine"].string.find("User    1 :- Ann Credit"), std::string::npos) << ann["logLine"].string;
  // 0 stands for a user who is not online.
  EXPECT_EQ(preview["users"][2]["onlineNode"].Int(), 0);
  EXPECT_EQ(bbs.InspectJson({"users"})["users"][1]["online"].Int(), 2);
  // With the accountability asked for, the list says both why and who is left alone.
  JsonValue accountable = bbs.InspectJson({"users", "/EA,1"});
  EXPECT_EQ(accountable["users"][1]["online"].Int(), 2);
  // Being online does not take the accountability away: Ann is still marked accountable, and the
  // node is reported beside it.
  EXPECT_TRUE(accountable["users"][1]["accountable"].boolean);
  EXPECT_EQ(accountable["users"][7]["why"].string, "enabled flag A,1 not set");
  EXPECT_EQ(accountable["users"][7]["online"].Int(), 0);
  ProcessResult listed = bbs.Inspect({"users", "/EA,1"});
  const std::size_t annAt = listed.out.find("     1  Ann Credit ");
  ASSERT_NE(annAt, std::string::npos) << listed.out;
  // Cuts out Ann's row up to its line end, so that " yes " and the node are found in her row and
  // not in another user's.
  const std::string annLine = listed.out.substr(annAt, listed.out.find('\n', annAt) - annAt);
  EXPECT_NE(annLine.find(" yes "), std::string::npos) << annLine;
  EXPECT_NE(annLine.find("node 2: left alone"), std::string::npos) << annLine;
  EXPECT_NE(listed.out.find("no: enabled flag A,1 not set"), std::string::npos) << listed.out;
  ProcessResult text = bbs.Inspect({"preview", "/EA,1", "/WA,2", "/LA,3", "/D10"});
  EXPECT_NE(text.out.find("Online now, their records left for the next night: Ann Credit (node 2)."),
            std::string::npos) << text.out;

  // An unreadable list of callers does not stop the command: it still exits with 0 and answers,
  // with the trouble reported in a field of its own.
  testing_support::WriteFile(bbs.root / "USERON.BBS", Bytes(100, 0));
  EXPECT_NE(bbs.InspectJson({"users"})["onlineProblem"].string.find("100 bytes are not a whole number"),
            std::string::npos);
}

TEST(InspectErrors, DamagedOrMissingFilesAreNamedWithTheirOffset) {
  // The exit codes here are the inspector's own and can differ from the night's: with RA not set
  // `users` ends with 2, while preview --check gives 1.
  struct Case {
    const char* what;
    std::function<void(InspectBbs&)> damage;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> message;  // pieces the message must hold
  };
  const std::vector<Case> cases = {
      {"a user file cut inside a record",
       [](InspectBbs& b) {
         Bytes users = testing_support::MakeUserFile(RuleUsers());
         // Three whole records take 3 * 158 = 474 bytes and 40 more are left over, which gives the
         // "40 bytes at offset 474" in the message.
         users.resize(158 * 3 + 40);
         testing_support::WriteFile(b.msgBase / "USERS.BBS", users);
       },
       {"users"}, 3, {"USERS.BBS", "40 bytes at offset 474"}},
      {"no CONFIG.RA", [](InspectBbs& b) { fs::remove(b.root / "CONFIG.RA"); }, {"users"}, 2, {"CONFIG.RA"}},
      {"RA not set", [](InspectBbs& b) { b.env.erase("RA"); }, {"users"}, 2, {"RA"}},
      {"no USERS.OLD yet", [](InspectBbs&) {}, {"changes"}, 2, {"USERS.OLD"}},
      {"a header file cut short",
       [](InspectBbs& b) { testing_support::WriteFile(b.msgBase / "msghdr.bbs", Bytes(100, 0)); },
       {"messages"}, 3, {"msghdr.bbs", "offset"}},
      {"a short msginfo.bbs",
       [](InspectBbs& b) { testing_support::WriteFile(b.msgBase / "msginfo.bbs", Bytes(10, 0)); },
       {"messages"}, 3, {"msginfo.bbs"}},
      {"an unknown command", [](InspectBbs&) {}, {"frobnicate"}, 1, {"frobnicate"}},
      // A path in CONFIG.RA is the BBS's text: its escape sequence reaches the terminal
      // with each control byte as "?".
      {"a message base path holding an OSC sequence",
       [](InspectBbs& b) {
         testing_support::ConfigFields config;
         config.msgBasePath = b.root.string() + "/\x1b]0;owned\x07\r\n/";
         b.WriteConfig(config);
       },
       {"users"}, 2, {"?]0;owned?\?\?/USERS.BBS: cannot be opened"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InspectBbs bbs;
    c.damage(bbs);
    ProcessResult r = bbs.Inspect(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Each piece is looked for by itself, so wording between the pieces may change without
    // breaking the test.
    for (const std::string& piece : c.message) EXPECT_NE(r.err.find(piece), std::string::npos) << r.err;
    // Line feeds are not counted, since the inspector ends its own messages with one.
    EXPECT_EQ(std::count_if(r.err.begin(), r.err.end(), [](char ch) { return ch == '\x1b' || ch == '\x07' || ch == '\r'; }),
              0) << r.err;
  }
}

// Run as root, the inspector reads the BBS as the BBS's owner, as the night does: a
// template linked by that user to a file only root may read shows nothing of it. On a
// root tree whose message base another user owns it ends with 18, naming the directory.
TEST(InspectAsRoot, ReadsAsTheBbsOwnerOrNotAtAll) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the tree another owner";
  // Any uid but 0 serves. The process id spreads it over 40000 to 59999: a pid of 20005 gives
  // 40005.
  const uid_t owner = 40000 + static_cast<uid_t>(getpid() % 20000);
  {
    InspectBbs bbs;
    // The owner uid must be able to pass through the temporary directory to reach the BBS. Without
    // the search bit the inspector would fail before it got to the template, and the test would
    // prove nothing.
    fs::permissions(bbs.dir.path(), fs::perms::owner_all | fs::perms::others_exec);
    const fs::path secret = bbs.dir.path() / "root-only.txt";
    testing_support::WriteFile(secret, std::string("SECRET ROOT DATA\r\n"));
    // Readable by root alone, so its text could only show up if the template were opened with
    // root's rights.
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(bbs.txtFiles / "TOLVANEW.TPL");
    fs::create_symlink(secret, bbs.txtFiles / "TOLVANEW.TPL");
    // lchown changes the link itself. Plain chown would follow it and give the secret file to the
    // new owner, who could then rightly read it.
    for (const auto& e : fs::recursive_directory_iterator(bbs.root)) ASSERT_EQ(lchown(e.path().c_str(), owner, owner), 0);
    // The iterator yields what lies below the root directory but not the directory itself, so that
    // is handed over separately.
    ASSERT_EQ(chown(bbs.root.c_str(), owner, owner), 0);
    ProcessResult r = bbs.Inspect({"templates"});
    EXPECT_EQ(r.out.find("SECRET"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("SECRET"), std::string::npos) << r.err;
  }
  {
    InspectBbs bbs;
    // Only the message base directory changes hands while the rest of the tree stays root's. This
    // is the mixed ownership that is refused.
    ASSERT_EQ(chown(bbs.msgBase.c_str(), owner, 0), 0);
    ProcessResult r = bbs.Inspect({"users"});
    EXPECT_EQ(r.exitCode, 18) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolvane-inspect: " + bbs.msgBase.string() + " belongs to uid " + std::to_string(owner) +
                         ", not to root: run Tolvane as that user (the cron line's user field, systemd's User=)\n");
  }
  {
    // USERON.BBS, which `users` reads, lies in a directory of another user's.
    InspectBbs bbs;
    // The directory is left empty: its owner alone is enough for the refusal, with no USERON.BBS
    // in it.
    const fs::path online = bbs.dir.path() / "online";
    fs::create_directory(online);
    ASSERT_EQ(chown(online.c_str(), owner, 0), 0);
    testing_support::ConfigFields config;
    config.systemPath = online.string() + "/";
    bbs.WriteConfig(config);
    ProcessResult r = bbs.Inspect({"users"});
    EXPECT_EQ(r.exitCode, 18) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolvane-inspect: " + online.string() + " belongs to uid " + std::to_string(owner) +
                         ", not to root: run Tolvane as that user (the cron line's user field, systemd's User=)\n");
  }
}

TEST(InspectTemplates, ExpandForTheChosenUserAndListUnknownCodes) {
  InspectBbs bbs;
  // ^F X at offset 19 and ^K Q at offset 22 are no codes; ^K S sets the subject.
  std::string templ = "\x0bSAbout you\r\nHi \x06" "A \x06X!\x0bQ\r\n";
  // Offsets count bytes from the start of the file, codes included: the subject line takes 2 + 9 +
  // 2 = 13 bytes, "Hi " ends at 15, ^F A is at 16 and 17, a space at 18, and so ^F X begins at 19.
  testing_support::WriteFile(bbs.txtFiles / "TOLVANEW.TPL", templ);
  JsonValue answer = bbs.InspectJson({"templates", "--user", "2"});
  EXPECT_EQ(answer["name"].string, "Ben Window");
  const JsonValue& warning = answer["templates"][0];
  EXPECT_EQ(warning["subject"].string, "About you");
  // The unknown codes leave nothing in the body, the "!" between them stays, and CR LF has become
  // a single line feed. rfind with position 0 tests for a prefix, so text may follow.
  EXPECT_EQ(warning["body"].string.rfind("Hi Ben Window !\n", 0), 0u) << warning["body"].string;
  ASSERT_EQ(warning["unknownCodes"].array.size(), 2u);
  EXPECT_EQ(warning["unknownCodes"][0]["offset"].Int(), 19);
  EXPECT_EQ(warning["unknownCodes"][0]["code"].string, "^F X");
  EXPECT_EQ(warning["unknownCodes"][1]["offset"].Int(), 22);
  EXPECT_EQ(warning["unknownCodes"][1]["code"].string, "^K Q");
  EXPECT_EQ(answer["templates"][2]["present"].boolean, false);  // no Tolvanem.tpl

  ProcessResult plain = bbs.Inspect({"templates", "--user", "2"});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_NE(plain.out.find("offset 19: ^F X"), std::string::npos) << plain.out;
}

TEST(InspectPreview, ForetellsTheRunAndChangesShowsWhatItDid) {
  for (bool mailShot : {false, true}) {
    SCOPED_TRACE(mailShot ? "MailShot mode" : "account mode");
    InspectBbs bbs;
    testing_support::WriteFile(bbs.txtFiles / "TOLVANEM.TPL", std::string("\x0bSNews\r\nHello \x06W\r\n"));
    // Leaving out /W and /L is what makes this a MailShot run. TOLVANEM.TPL is written in both
    // modes, so the options alone decide.
    std::vector<std::string> options = mailShot ? std::vector<std::string>{"/EA,1", "/M1"} : kNight;
    std::vector<bbs::UserRecord> before = Users(bbs.msgBase / "USERS.BBS");

    std::vector<std::string> args{"preview"};
    args.insert(args.end(), options.begin(), options.end());
    // Must be asked before the run, as it foretells from the user file that the run is about to
    // replace.
    JsonValue preview = bbs.InspectJson(args);
    EXPECT_EQ(preview["exitCode"].Int(), 0);
    EXPECT_EQ(Users(bbs.msgBase / "USERS.BBS").size(), before.size());
    EXPECT_FALSE(fs::exists(bbs.msgBase / "USERS.OLD")) << "the preview must change nothing";
    EXPECT_EQ(fs::file_size(bbs.msgBase / "msghdr.bbs"), 0u);

    // The same options on the same BBS, so that any difference from the preview is a wrong
    // forecast.
    ProcessResult night = bbs.Run(options);
    ASSERT_EQ(night.exitCode, 0) << night.out << night.err;
    std::vector<bbs::UserRecord> after = Users(bbs.msgBase / "USERS.BBS");
    const JsonValue& users = preview["users"];
    ASSERT_EQ(users.array.size(), after.size());
    std::vector<std::string> noticed;
    for (std::size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(after[i].name);
      EXPECT_EQ(users[i]["creditAfter"].Int(), after[i].credit);
      EXPECT_EQ(users[i]["securityAfter"].Int(), after[i].security);
      std::string groupA;
      // Spells group A as the inspector does, bit 0 first: a byte of 5 gives "X-X-----".
      for (int bit = 0; bit < 8; ++bit) groupA += (after[i].flags[0] >> bit) & 1 ? 'X' : '-';
      EXPECT_EQ(users[i]["flagsAfter"].string.substr(0, 8), groupA);
      // A non-empty notice means a message is foretold for this user. The names are gathered in
      // user order, which is also the order expected in the message base.
      if (!users[i]["notice"].string.empty()) noticed.push_back(after[i].name);
    }

    // The messages the run posted are the notices the preview foretold, in order.
    JsonValue messages = bbs.InspectJson({"messages", "--text"})["messages"];
    ASSERT_EQ(messages.array.size(), noticed.size());
    EXPECT_EQ(preview["totals"]["noticesPosted"].Int(), static_cast<std::int64_t>(noticed.size()));
    // Steps through the messages and moves on only for users with a notice, while i passes over
    // all users.
    std::size_t m = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (users[i]["notice"].string.empty()) continue;
      SCOPED_TRACE(noticed[m]);
      EXPECT_EQ(messages[m]["to"].string, noticed[m]);
      EXPECT_EQ(messages[m]["from"].string, "Sam Sysop");
      EXPECT_EQ(messages[m]["board"].Int(), 1);
      EXPECT_EQ(messages[m]["subject"].string, users[i]["subject"].string);
      EXPECT_EQ(messages[m]["attributes"].string, "private local");
      EXPECT_NE(messages[m]["text"].string.find("--- Tolvane v1.1 \n"), std::string::npos);
      ++m;
    }
    // Guards against an empty success: with no notices at all the comparison above would have
    // checked nothing.
    ASSERT_FALSE(noticed.empty());

    // changes: exactly the users whose credit, level or flags the preview saw move.
    JsonValue changes = bbs.InspectJson({"changes"});
    // Counts the entries of the changes list used so far. Both lists run in user order, so one
    // pass is enough to pair them.
    std::size_t c = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      const JsonValue& u = users[i];
      bool moved = u["creditBefore"].Int() != u["creditAfter"].Int() ||
                   u["securityBefore"].Int() != u["securityAfter"].Int() ||
                   u["flagsBefore"].string != u["flagsAfter"].string;
      if (!moved) continue;
      // Stops before indexing past the end when the list has fewer users than the preview saw
      // move.
      ASSERT_LT(c, changes["changed"].array.size());
      const JsonValue& ch = changes["changed"][c++];
      EXPECT_EQ(ch["number"].Int(), u["number"].Int());
      for (const char* field : {"creditBefore", "creditAfter", "securityBefore", "securityAfter"})
        EXPECT_EQ(ch[field].Int(), u[field].Int()) << field;
      EXPECT_EQ(ch["flagsBefore"].string, u["flagsBefore"].string);
      EXPECT_EQ(ch["flagsAfter"].string, u["flagsAfter"].string);
    }
    // The opposite check: entries left over would be users reported as changed whom the preview
    // did not see move.
    EXPECT_EQ(c, changes["changed"].array.size());

    if (!mailShot) {
      JsonValue log = bbs.InspectJson({"log"});
      std::size_t deratings = 0;
      // The comparison adds 1 for each line that mentions a de-rating and 0 otherwise.
      for (const JsonValue& line : log["lines"].array) deratings += line.string.find("de-rated") != std::string::npos;
      EXPECT_EQ(deratings, static_cast<std::size_t>(preview["totals"]["logLines"].Int()));
      EXPECT_EQ(preview["totals"]["securityLowered"].Int(), static_cast<std::int64_t>(deratings));
    }
  }
}

TEST(InspectPreview, SaysHowTheRunWouldEndBeforeThePass) {
  struct Case {
    const char* what;
    std::function<void(InspectBbs&)> prepare;
    std::vector<std::string> options;
    int exitCode;
  };
  // These cases all end with an error before any user is handled. Each is previewed and then
  // really run, so the table is checked against both programs.
  const std::vector<Case> cases = {
      {"an echo board", [](InspectBbs&) {}, {"/EA,1", "/WA,2", "/LA,3", "/M2"}, 8},
      {"no MESSAGES.RA", [](InspectBbs& b) { fs::remove(b.root / "MESSAGES.RA"); }, kNight, 10},
      {"no msgtxt.bbs", [](InspectBbs& b) { fs::remove(b.msgBase / "msgtxt.bbs"); }, kNight, 9},
      {"a template too long",
       [](InspectBbs& b) { testing_support::WriteFile(b.txtFiles / "TOLVANER.TPL", Bytes(4097, 'x')); }, kNight, 11},
      {"a damaged base",
       [](InspectBbs& b) { testing_support::WriteFile(b.msgBase / "msginfo.bbs", Bytes(300, 0)); }, kNight, 13},
      {"no USERS.BBS", [](InspectBbs& b) { fs::remove(b.msgBase / "USERS.BBS"); }, kNight, 3},
      {"a good run an hour ago",
       [](InspectBbs& b) { ASSERT_EQ(testing_support::RunProcess(TOLVANE_BINARY, kNight, b.env).exitCode, 0); },
       kNight, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InspectBbs bbs;
    c.prepare(bbs);
    std::vector<std::string> args{"preview"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // --check is not given, so the inspector exits with 0 as InspectJson demands, and the foretold
    // code is read from the answer.
    JsonValue preview = bbs.InspectJson(args);
    EXPECT_EQ(preview["exitCode"].Int(), c.exitCode);
    EXPECT_EQ(preview["ending"].string.rfind("Error; ", 0), 0u) << preview["ending"].string;
    ProcessResult night = bbs.Run(c.options);
    EXPECT_EQ(night.exitCode, c.exitCode);
    // The ending has to appear word for word in what the night prints, so the two programs must
    // keep the same texts.
    EXPECT_NE(night.out.find(preview["ending"].string), std::string::npos) << night.out;
  }
  // A missing reduced-access template switches notices off in both.
  InspectBbs bbs;
  fs::remove(bbs.txtFiles / "TOLVANER.TPL");
  JsonValue preview = bbs.InspectJson({"preview", "/EA,1", "/WA,2", "/LA,3", "/D10", "/M1"});
  EXPECT_EQ(preview["noticesOff"].string, "Tolvaner.tpl is missing");
  EXPECT_EQ(preview["totals"]["noticesPosted"].Int(), 0);
  // The night still succeeds without the template. Only the posting is dropped, which the header
  // file of 0 bytes shows.
  ASSERT_EQ(bbs.Run(kNight).exitCode, 0);
  EXPECT_EQ(fs::file_size(bbs.msgBase / "msghdr.bbs"), 0u);
}

// The preview takes no lock and creates nothing: on a BBS that never had a night (no
// Tolvane.dat), and beside a night that holds Tolvane.dat and a writer that holds the
// message base, it answers at once and leaves every name, byte and time as it was.
TEST(InspectPreview, TakesNoLockAndCreatesNothing) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "the state file and the base held by others" : "a BBS that never had a night");
    InspectBbs bbs;
    std::vector<int> locks;
    if (held) {
      // A first night creates Tolvane.dat, which must exist before it can be locked.
      ASSERT_EQ(bbs.Run(kNight).exitCode, 0);
      for (auto [file, offset, length] : {std::tuple{bbs.root / "Tolvane.dat", 0, 0},
                                          std::tuple{bbs.msgBase / "msginfo.bbs", 406, 2}}) {
        locks.push_back(testing_support::HoldLock(file, offset, length));
        ASSERT_GE(locks.back(), 0) << file << ": " << std::strerror(errno);
      }
    }
    const auto before = testing_support::TreeSnapshot(bbs.root);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"preview", "/EA,1", "/WA,2", "/LA,3", "/D10", "/M1", "/O"},
                                               {"preview", "--json", "/EA,1", "/M1", "/O"}}) {
      const auto start = std::chrono::steady_clock::now();
      ProcessResult r = bbs.Inspect(args);
      EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
      // The locks are held until the end of the loop body, so a preview that waited for one would
      // run into this limit.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the preview waited";
    }
    EXPECT_EQ(testing_support::TreeSnapshot(bbs.root), before);
    if (!held) {
      EXPECT_FALSE(fs::exists(bbs.root / "Tolvane.dat"));
    }
    EXPECT_FALSE(fs::exists(bbs.msgBase / "USERS.$$$"));
    EXPECT_FALSE(fs::exists(bbs.msgBase / "MBUNLOCK.NOW"));
    // Released only after the last check, so that both previews and the comparison take place with
    // the files still held.
    for (int fd : locks) ::close(fd);
  }
}

// Every command on a BBS whose files and directories nobody may write: each answers,
// and not one byte, time stamp or directory entry changes.
TEST(InspectReadOnly, NoCommandWritesAnything) {
  InspectBbs bbs;
  // One good night first, since `changes` needs the USERS.OLD it leaves behind and would otherwise
  // end with 2.
  ASSERT_EQ(bbs.Run(kNight).exitCode, 0);
  // Maps each path to its contents and modification time. Directories have no contents here, but
  // their time moves when an entry is added or removed, and a new name appears as an additional
  // key.
  auto snapshot = [&] {
    std::map<std::string, std::pair<Bytes, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(bbs.root))
      files[entry.path().string()] = {entry.is_regular_file() ? testing_support::ReadFile(entry.path()) : Bytes{},
                                      fs::last_write_time(entry.path())};
    return files;
  };
  // Takes the write bits off everything below the root directory. When the tests run as root these
  // bits do not stop a write, and then it is the comparison of the snapshots that tells.
  for (const auto& entry : fs::recursive_directory_iterator(bbs.root))
    fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  auto before = snapshot();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"users", "/EA,1"}, {"messages", "--text"}, {"changes"},
                                             {"templates"}, {"log"}, {"preview", "/EA,1", "/WA,2", "/LA,3", "/M1", "/O"},
                                             {"preview", "--json", "/EA,1", "/M1"}}) {
    SCOPED_TRACE(args[0]);
    ProcessResult r = bbs.Inspect(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
