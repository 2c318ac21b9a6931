#include "accounting/user_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "bbs/bytes.h"

#include "accounting_fixture.h"
#include "notices/base_image.h"

namespace {

using namespace accounting_test;
using testing_support::Bytes;
using testing_support::MakeUserFile;
using testing_support::UserFields;

const platform::DateTime kLastGoodRun{1990, 3, 5, 2, 0, 0};

UserFields User(std::string name, std::int16_t credit) {
  UserFields s;
  s.name = std::move(name);
  s.credit = credit;
  s.flags = {kEnabled, 0, 0, 0};
  return s;
}

const std::vector<UserFields> kUsers = {User("FIRST", 1), User("ALICE", 1), User("BOB", 30)};

Bytes NewUsers() {
  std::vector<UserFields> out = kUsers;
  out[1].credit = 0, out[1].security = 5, out[1].flags[1] = kLower;
  out[2].credit = 29;
  return MakeUserFile(out);
}

std::string Key(const char* name) { return testing_support::FakePlatform::Key(name); }

const Bytes kPreviousOld = {'p', 'r', 'e', 'v'};

// A BBS after an earlier good run: USERS.OLD, a state file two days old, a log.
struct NightRun : FakeRun {
  explicit NightRun(const Bytes& users = MakeUserFile(kUsers)) {
    plat.Put(kUsersBbs, users);
    plat.Put(kUsersOld, kPreviousOld);
    plat.Put(kStateFile, {});
    plat.files[testing_support::FakePlatform::Key(kStateFile)].modified = kLastGoodRun;
    plat.files[testing_support::FakePlatform::Key(kStateFile)].hidden = true;
    plat.Put(kLogFile, {});
  }
  // Notices on board 3 of an empty base, with both templates.
  void WithBoard() {
    plan.options.boardNo = 3;
    plan.config.textFilesPath = "C:\\RA\\TXT\\";
    plat.Put("C:\\RA\\MESSAGES.RA", testing_support::MakeBoards({0, 0, 0}));
    plat.Put("C:\\RA\\TXT\\Tolvanew.tpl", {'W', '\r'});
    plat.Put("C:\\RA\\TXT\\Tolvaner.tpl", {'R', '\r'});
    const testing_support::BaseImage base;
    for (int i = 0; i < notices::kBaseFileCount; ++i)
      plat.Put("C:\\RA\\MSG\\" + std::string(testing_support::kBaseFileNames[i]), base[i]);
  }
  // Where the operation "Op NAME [NAME]" stands in the trace; the names as DOS names.
  std::size_t IndexOf(const std::string& op, const char* name, const char* to = nullptr) const {
    std::string entry = op + " " + Key(name) + (to ? " " + Key(to) : std::string());
    return static_cast<std::size_t>(std::find(plat.log.begin(), plat.log.end(), entry) - plat.log.begin());
  }
  platform::DateTime Stamp() const { return plat.files.at(testing_support::FakePlatform::Key(kStateFile)).modified; }
};

// The swap keeps USERS.BBS standing at every instant: USERS.OLD becomes a second name of
// it, then USERS.$$$ is renamed over it. What the night wrote, and the fresh stamp, are
// on the disk before that rename, and no signal comes between the stamp and the swap.
TEST(UserFileSwap, GoodRunKeepsTheOldFileAndPutsTheNewInPlace) {
  NightRun r;
  const Bytes old = r.plat.Data(kUsersBbs);
  ASSERT_EQ(RunNight(r), 0);
  EXPECT_EQ(r.plat.Data(kUsersBbs), NewUsers());
  EXPECT_EQ(r.plat.Data(kUsersOld), old);
  EXPECT_FALSE(r.plat.Exists(kUsersNew));
  EXPECT_TRUE(r.plat.open.empty());
  EXPECT_EQ(r.Stamp(), r.plat.now);
  EXPECT_TRUE(r.plat.files.at(testing_support::FakePlatform::Key(kStateFile)).hidden);
  const std::vector<std::size_t> inOrder = {
      r.IndexOf("Sync", kUsersNew),          r.IndexOf("TouchNow", kStateFile),
      r.IndexOf("Sync", kStateFile),
      r.IndexOf("Delete", kUsersOld),        r.IndexOf("Link", kUsersBbs, kUsersOld),
      r.IndexOf("RenameReplacing", kUsersNew, kUsersBbs), r.IndexOf("SyncDirectory", kUsersBbs)};
  for (std::size_t k = 0; k < inOrder.size(); ++k) {
    EXPECT_LT(inOrder[k], r.plat.log.size()) << "step " << k << " missing";
    if (k > 0) {
      EXPECT_LT(inOrder[k - 1], inOrder[k]) << "step " << k;
    }
  }
  EXPECT_EQ(r.plat.heldLog.front(), "TouchNow " + Key(kStateFile));
  EXPECT_EQ(r.plat.heldLog.back(), "SyncDirectory " + Key(kUsersBbs));
  EXPECT_EQ(r.plat.signalHoldDepth, 0);
}

// With a board, the five base files are synced before the stamp and the swap too.
TEST(UserFileSwap, NoticesAreOnTheDiskBeforeTheSwap) {
  NightRun r;
  r.WithBoard();
  ASSERT_EQ(RunNight(r), 0);
  EXPECT_GT(r.plat.Data("C:\\RA\\MSG\\msghdr.bbs").size(), 0u) << "no notice was posted";
  const std::size_t stamp = r.IndexOf("TouchNow", kStateFile);
  for (std::string_view name : testing_support::kBaseFileNames) {
    const std::string file = "C:\\RA\\MSG\\" + std::string(name);
    EXPECT_LT(r.IndexOf("Sync", file.c_str()), stamp) << name;
  }
  EXPECT_LT(stamp, r.IndexOf("RenameReplacing", kUsersNew, kUsersBbs));
}

// A USERS.OLD that cannot be removed (read-only, or a directory) is found right after
// the guard: error 17 as the swap would give, before any notice or USERS.$$$.
TEST(UserFileSwap, OldFileThatCannotBeRemovedStopsTheNightBeforeThePass) {
  for (bool directory : {false, true}) {
    SCOPED_TRACE(directory ? "a directory" : "read-only");
    NightRun r;
    const Bytes old = r.plat.Data(kUsersBbs);
    r.plat.Put(kUsersOld, kPreviousOld, /*readOnly=*/!directory);
    r.plat.files[Key(kUsersOld)].notRegular = directory;
    EXPECT_EQ(RunNight(r), EEXIST);
    ASSERT_EQ(r.plat.errorLines.size(), 1u);
    EXPECT_EQ(r.plat.errorLines[0], "Tolvane: error 17 (File exists) linking " + Key(kUsersOld));
    EXPECT_EQ(r.plat.Data(kUsersBbs), old);
    EXPECT_EQ(r.plat.Data(kUsersOld), kPreviousOld);
    EXPECT_FALSE(r.plat.Exists(kUsersNew));
    EXPECT_EQ(r.Stamp(), kLastGoodRun);
    EXPECT_EQ(r.plat.Data(kLogFile), Bytes{});
  }
  // The guard still comes first.
  NightRun r;
  r.plat.Put(kUsersOld, kPreviousOld, /*readOnly=*/true);
  r.plat.files[Key(kStateFile)].modified = r.plat.now;
  EXPECT_EQ(RunNight(r), 7);
}

// Where the file system has no hard links, USERS.OLD is a synced copy; a copy cut short
// is removed and the swap does not happen.
TEST(UserFileSwap, WithoutHardLinksTheOldFileIsASyncedCopy) {
  for (int refusal : {EPERM, EOPNOTSUPP, EXDEV}) {
    SCOPED_TRACE(refusal);
    NightRun r;
    const Bytes old = r.plat.Data(kUsersBbs);
    r.plat.failWhen = [refusal](const std::string& op) { return op.rfind("Link ", 0) == 0 ? refusal : 0; };
    ASSERT_EQ(RunNight(r), 0);
    EXPECT_EQ(r.plat.Data(kUsersOld), old);
    EXPECT_EQ(r.plat.Data(kUsersBbs), NewUsers());
    EXPECT_LT(r.IndexOf("Sync", kUsersOld), r.IndexOf("RenameReplacing", kUsersNew, kUsersBbs));
    EXPECT_TRUE(r.plat.open.empty());
  }
  NightRun r;
  const Bytes old = r.plat.Data(kUsersBbs);
  bool copying = false;
  r.plat.failWhen = [&](const std::string& op) {
    if (op.rfind("Link ", 0) == 0) return EPERM;
    if (op == "CreateExclusive " + Key(kUsersOld)) copying = true;
    return copying && op == "Write " + Key(kUsersOld) ? ENOSPC : 0;
  };
  EXPECT_EQ(RunNight(r), ENOSPC);
  EXPECT_EQ(r.plat.Data(kUsersBbs), old);
  EXPECT_FALSE(r.plat.Exists(kUsersOld));
  EXPECT_EQ(r.Stamp(), kLastGoodRun);
  EXPECT_TRUE(r.plat.open.empty());
}

TEST(UserFileSwap, EmptyUserFileNeeds16384BytesAndIsStillSwapped) {
  for (std::int64_t free : {16383, 16384}) {
    NightRun r(Bytes{});
    r.plat.freeSpace = free;
    EXPECT_EQ(RunNight(r), free == 16384 ? 0 : 4);
    EXPECT_TRUE(r.plat.Data(kUsersBbs).empty());
    EXPECT_EQ(r.plat.Exists(kUsersNew), false);
  }
}

TEST(UserFileSwap, DiskSpaceReportGivesBothNumbers) {
  const Bytes thousand = MakeUserFile(std::vector<UserFields>(1000, User("U", 30)));
  {
    NightRun r(thousand);
    r.plat.freeSpace = 332384;  // exactly 2 x 158000 + 16384
    EXPECT_EQ(RunNight(r), 0);
  }
  for (std::int64_t free : {std::int64_t{332383}, std::int64_t{-1}}) {
    NightRun r(thousand);
    r.plat.freeSpace = free;
    EXPECT_EQ(RunNight(r), 4);
    const std::string marker = "\xE2\x96\xA0";  // the report marker as the console sends it
    const std::string expected = marker + " Error; Not enough Disk Space!\n\n" + marker +
                                 " Tolvane requires at least 332384 bytes\n" + marker +
                                 " of disk space to work satisfactorily for this\n" + marker +
                                 " size of USERS.BBS!  Only " + std::to_string(free) +
                                 " bytes free.\n\n";
    EXPECT_NE(r.plat.consoleOutput.find(expected), std::string::npos) << r.plat.consoleOutput;
    const std::string room = free < 0 ? "whose free space cannot be measured" : std::to_string(free) + " bytes free";
    EXPECT_EQ(r.plat.errorLines, (std::vector<std::string>{"Tolvane: not enough disk space for a new USERS.BBS (twice "
                                                           "its size and 16384 bytes): 332384 bytes needed on C:\\RA\\, " +
                                                           room}));
    EXPECT_TRUE(r.plat.open.empty());  // the report closed the user file
    EXPECT_FALSE(r.plat.Exists(kUsersNew));
    EXPECT_EQ(r.Stamp(), kLastGoodRun);
  }
}

// USERS.$$$ gets its room on the disk before any notice: a disk with room for the
// notices but not for it ends with 4 giving what it needs and what the disk has, the
// base untouched and closed, USERS.$$$ removed. One that cannot reserve goes on.
TEST(UserFileSwap, NewUserFileWithoutRoomOnTheDiskEndsBeforeTheFirstNotice) {
  const Bytes thousand = MakeUserFile(std::vector<UserFields>(1000, User("U", 1)));
  for (bool room : {false, true}) {
    SCOPED_TRACE(room ? "room enough" : "no room");
    NightRun r(thousand);
    r.WithBoard();
    r.plat.reserveRoom = room ? 158000 : 157999;
    const int code = RunNight(r);
    if (room) {
      EXPECT_EQ(code, 0);
      EXPECT_GT(r.plat.Data("C:\\RA\\MSG\\msghdr.bbs").size(), 0u);
      continue;
    }
    EXPECT_EQ(code, 4);
    const std::string marker = "\xE2\x96\xA0";
    EXPECT_NE(r.plat.consoleOutput.find(marker + " Tolvane requires at least 158000 bytes\n"), std::string::npos)
        << r.plat.consoleOutput;
    EXPECT_NE(r.plat.consoleOutput.find(" Only 157999 bytes free.\n"), std::string::npos);
    EXPECT_EQ(r.plat.errorLines, (std::vector<std::string>{"Tolvane: not enough disk space for C:\\RA\\MSG\\USERS.$$$: "
                                                           "158000 bytes needed on the file system mounted at C:\\, "
                                                           "157999 bytes free"}));
    const testing_support::BaseImage base;  // the base as it was put there: untouched
    for (int i = 0; i < notices::kBaseFileCount; ++i)
      EXPECT_EQ(r.plat.Data("C:\\RA\\MSG\\" + std::string(testing_support::kBaseFileNames[i])), base[i]);
    EXPECT_FALSE(r.plat.Exists(kUsersNew));
    EXPECT_EQ(r.plat.Data(kUsersBbs), thousand);
    EXPECT_TRUE(r.plat.NothingOpenBut(kStateFile));
    EXPECT_EQ(r.Stamp(), kLastGoodRun);
    EXPECT_EQ(r.plat.Data(kLogFile), Bytes{});
  }
}

// Fails each file operation of a good run in turn. USERS.BBS always stands, holding the
// old records or the new ones; the stamp is fresh exactly when the new ones stand (a
// stamp that cannot be renewed stops the night before the swap, with the usage screen).
// A failure after the swap says that the night was applied.
TEST(UserFileSwap, FailureAtEachFileOperation) {
  const int kInjected = ENOTRECOVERABLE;
  NightRun good;
  ASSERT_EQ(RunNight(good), 0);
  // The operations that can fail, in the order the injection counts them.
  std::vector<std::string> trace;
  for (const std::string& e : good.plat.log)
    if (e != "HoldSignals" && e != "ReleaseSignals" && e.rfind("Sleep ", 0) != 0) trace.push_back(e);
  good.plat.log = trace;
  const std::size_t swap = good.IndexOf("RenameReplacing", kUsersNew, kUsersBbs);
  ASSERT_LT(swap, trace.size());
  const std::size_t refresh = good.IndexOf("TouchNow", kStateFile);
  ASSERT_LT(refresh, swap);
  const Bytes old = MakeUserFile(kUsers);

  auto expectedCode = [&](const std::string& op) {
    auto is = [&op](const std::string& prefix) { return op.rfind(prefix, 0) == 0; };
    const std::string kStateFile = Key(accounting_test::kStateFile);
    const std::string kUsersBbs = Key(accounting_test::kUsersBbs);
    const std::string kUsersOld = Key(accounting_test::kUsersOld);
    const std::string kLogFile = Key(accounting_test::kLogFile);
    if (op == "Close " + kStateFile) return 0;  // at the very end, when the night is over
    if (is("ModificationTime") || is("Stamp") || is("SetHidden")) return 0;
    // Who is online, when USERON.BBS cannot be read, is not known: the night goes on.
    if (is("OpenForReading C:\\RA\\USERON.BBS") || is("WriteErrorLine")) return 0;
    if (op == "Open " + kUsersBbs) return 3;
    if (is("FreeSpace")) return 4;
    if (op == "OpenForReading " + kLogFile || op == "Open " + kLogFile) return 6;
    if (op == "OpenOrCreate " + kStateFile || op == "TouchNow " + kStateFile || op == "Sync " + kStateFile)
      return 6;
    // USERS.OLD not deleted: the check before the pass, or the link, finds it standing.
    if (op == "Open " + kUsersOld) return EEXIST;
    return kInjected;
  };

  for (std::size_t i = 0; i < trace.size(); ++i) {
    SCOPED_TRACE("failing operation " + std::to_string(i) + ": " + trace[i]);
    NightRun r;
    std::size_t calls = 0;
    r.plat.failWhen = [&](const std::string&) { return calls++ == i ? kInjected : 0; };
    int code = RunNight(r);
    EXPECT_EQ(code, expectedCode(trace[i]));
    ASSERT_TRUE(r.plat.Exists(kUsersBbs));
    const bool swapped = code == 0 || i > swap;
    EXPECT_EQ(r.plat.Data(kUsersBbs), swapped ? NewUsers() : old);
    if (swapped) {
      EXPECT_EQ(r.plat.Data(kUsersOld), old);
      EXPECT_EQ(r.Stamp(), r.plat.now);
    } else {
      EXPECT_EQ(r.Stamp(), kLastGoodRun);
    }
    const bool saysApplied =
        !r.plat.errorLines.empty() && r.plat.errorLines.back().find("the night was applied") != std::string::npos;
    EXPECT_EQ(saysApplied, code != 0 && swapped);
    if (code == 6 && i >= refresh && i < swap) {
      ASSERT_FALSE(r.plat.errorLines.empty());
      EXPECT_NE(r.plat.errorLines.back().find("could not be renewed"), std::string::npos) << r.plat.errorLines.back();
      EXPECT_NE(r.plat.errorLines.back().find("nobody was debited"), std::string::npos);
      EXPECT_TRUE(r.plat.Exists(kUsersNew));  // as a failure of the finish leaves it
    }
    EXPECT_EQ(r.plat.signalHoldDepth, 0);
  }
}


// What another program does to USERS.BBS (and USERON.BBS) while the night stands at its
// sync of USERS.$$$ right before the swap.
struct RewriteAtTheSync {
  std::function<void(testing_support::FakePlatform&)> rewrite;
  bool done = false;
  void Arm(testing_support::FakePlatform& plat) {
    plat.failWhen = [this, &plat](const std::string& entry) {
      if (!done && entry == "Sync " + Key(kUsersNew)) done = true, rewrite(plat);
      return 0;
    };
  }
};

// One node record of USERON.BBS per entry: the name, and the node's own number as its
// line byte when the name is not empty.
Bytes UsersOnlineFile(const std::vector<std::string>& names) {
  Bytes b(214 * names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::span<std::uint8_t> r = std::span<std::uint8_t>(b).subspan(i * 214, 214);
    bbs::PutShortString(r, 0, 35, names[i]);
    if (!names[i].empty()) r[72] = static_cast<std::uint8_t>(i + 1);
  }
  return b;
}

// The users of these tests in either generation's records.
struct Account {
  std::string name;
  std::int16_t credit, security = 10;
  std::array<std::uint8_t, 4> flags{kEnabled, 0, 0, 0};
  std::int16_t timesCalled = 0;
};
Bytes UserFileOf(bbs::RaGeneration generation, const std::vector<Account>& accounts) {
  Bytes out;
  for (const Account& a : accounts) {
    Bytes r;
    if (generation == bbs::RaGeneration::kRa1) {
      UserFields f = User(a.name, a.credit);
      f.security = a.security, f.flags = a.flags, f.timesCalled = a.timesCalled;
      r = testing_support::MakeUserRecord(f);
    } else {
      testing_support::Ra2UserFields f;
      f.name = a.name, f.credit = a.credit, f.security = static_cast<std::uint16_t>(a.security);
      f.flags = a.flags, f.timesCalled = a.timesCalled;
      r = testing_support::MakeRa2UserRecord(f);
    }
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// FIRST is left alone, ALICE is lowered (credit 1 to 0, level 5, the lower flag) and
// BOB debited, as the pass leaves them.
const std::vector<Account> kAccounts = {{"FIRST", 1}, {"ALICE", 1}, {"BOB", 30}};
std::vector<Account> AsTonightLeavesThem() {
  std::vector<Account> out = kAccounts;
  out[1].credit = 0, out[1].security = 5, out[1].flags[1] = kLower;
  out[2].credit = 29;
  return out;
}

const bbs::RaGeneration kGenerations[] = {bbs::RaGeneration::kRa1, bbs::RaGeneration::kRa2};

// A record rewritten in place before the swap, in records of either size, comes out as
// the other program left it with tonight's debit on top; the others as tonight left them.
TEST(UserFileMerge, ARecordRewrittenBeforeTheSwapKeepsItsChangeAndTonightsDebit) {
  for (bbs::RaGeneration generation : kGenerations) {
    SCOPED_TRACE(bbs::GenerationName(generation));
    NightRun r(UserFileOf(generation, kAccounts));
    r.plan.config.generation = generation;
    std::vector<Account> renewed = kAccounts;
    renewed[2].credit = 60, renewed[2].timesCalled = 7;  // the operator renews BOB
    RewriteAtTheSync hook{[&](testing_support::FakePlatform& p) { p.Put(kUsersBbs, UserFileOf(generation, renewed)); }};
    hook.Arm(r.plat);
    ASSERT_EQ(RunNight(r), 0) << r.plat.consoleOutput;
    std::vector<Account> expected = AsTonightLeavesThem();
    expected[2].credit = 59, expected[2].timesCalled = 7;
    EXPECT_EQ(r.plat.Data(kUsersBbs), UserFileOf(generation, expected));
    EXPECT_EQ(r.plat.errorLines,
              (std::vector<std::string>{"Tolvane: user 2 (BOB) was changed by another program during the night; merged"}));
    EXPECT_NE(Text(r.plat.Data(kLogFile)).find("User    2 :- BOB was changed by another program; merged.\r\n"),
              std::string::npos);
  }
}

// A caller who comes online during the night: the node will write the record it holds
// back at logoff, so the record goes in as the pass read it (or as the node already
// wrote it), tonight's changes left for the next night; the notice and the de-rating
// line already written stand. A caller whose record tonight left alone costs nothing.
TEST(UserFileMerge, ACallerWhoCameOnlineDuringTheNightKeepsTheRecordAsTheNodeHasIt) {
  struct Case {
    const char* what;
    std::vector<std::string> online;  // USERON.BBS by node from the sync on
    bool nodeWritesBack;              // ALICE's node writes her record meanwhile
    std::vector<std::string> errorLines;
  };
  const std::string leftOnline = "Tolvane: User    1 :- ALICE is online on node 2: left for the next night";
  const std::string merged = "Tolvane: user 1 (ALICE) was changed by another program during the night; merged";
  const Case cases[] = {
      {"ALICE logs on: her record as the pass read it", {"", "alice "}, false, {leftOnline}},
      {"ALICE's node writes her record back: as the node wrote it", {"", "ALICE"}, true, {merged, leftOnline}},
      {"FIRST logs on: tonight left him alone", {"FIRST"}, false, {}},
  };
  for (bbs::RaGeneration generation : kGenerations) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(bbs::GenerationName(generation)) + ": " + c.what);
      NightRun r(UserFileOf(generation, kAccounts));
      r.plan.config.generation = generation;
      std::vector<Account> byNode = kAccounts;
      byNode[1].timesCalled = 9;
      RewriteAtTheSync hook{[&](testing_support::FakePlatform& p) {
        p.Put("C:\\RA\\USERON.BBS", UsersOnlineFile(c.online));
        if (c.nodeWritesBack) p.Put(kUsersBbs, UserFileOf(generation, byNode));
      }};
      hook.Arm(r.plat);
      ASSERT_EQ(RunNight(r), 0) << r.plat.consoleOutput;
      std::vector<Account> expected = AsTonightLeavesThem();
      if (c.online.size() > 1) expected[1] = c.nodeWritesBack ? byNode[1] : kAccounts[1];
      EXPECT_EQ(r.plat.Data(kUsersBbs), UserFileOf(generation, expected));
      EXPECT_EQ(r.plat.errorLines, c.errorLines);
      const std::string log = Text(r.plat.Data(kLogFile));
      EXPECT_NE(log.find("User    1 :- ALICE has been de-rated.\r\n"), std::string::npos) << log;
      EXPECT_EQ(log.find("ALICE is online on node 2: left for the next night\r\n") != std::string::npos,
                c.online.size() > 1)
          << log;
    }
  }
}

}  // namespace
