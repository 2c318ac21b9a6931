#include "accounting/user_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "accounting_fixture.h"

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
  // Where the operation "Op NAME [NAME]" stands in the trace; the names as DOS names.
  std::size_t IndexOf(const std::string& op, const char* name, const char* to = nullptr) const {
    std::string entry = op + " " + Key(name) + (to ? " " + Key(to) : std::string());
    return static_cast<std::size_t>(std::find(plat.log.begin(), plat.log.end(), entry) - plat.log.begin());
  }
  platform::DateTime Stamp() const { return plat.files.at(testing_support::FakePlatform::Key(kStateFile)).modified; }
};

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
  // The new file is on the disk before the swap, and the directory after it.
  std::size_t sync = r.IndexOf("Sync", kUsersNew);
  std::size_t swap = r.IndexOf("Rename", kUsersNew, kUsersBbs);
  std::size_t syncDir = r.IndexOf("SyncDirectory", kUsersBbs);
  EXPECT_LT(sync, swap);
  EXPECT_LT(swap, syncDir);
  EXPECT_LT(syncDir, r.plat.log.size());
}

TEST(UserFileSwap, ReadOnlyOldFileStopsTheRunBeforeTheSwap) {
  NightRun r;
  const Bytes old = r.plat.Data(kUsersBbs);
  r.plat.Put(kUsersOld, kPreviousOld, /*readOnly=*/true);
  EXPECT_EQ(RunNight(r), EEXIST);
  EXPECT_EQ(r.plat.Data(kUsersBbs), old);
  EXPECT_EQ(r.plat.Data(kUsersOld), kPreviousOld);
  EXPECT_EQ(r.plat.Data(kUsersNew), NewUsers());
  EXPECT_EQ(r.Stamp(), kLastGoodRun);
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
    EXPECT_TRUE(r.plat.open.empty());  // the report closed the user file
    EXPECT_FALSE(r.plat.Exists(kUsersNew));
    EXPECT_EQ(r.Stamp(), kLastGoodRun);
  }
}

// Fails each file operation of a good run in turn. Until the swap begins USERS.BBS is
// never changed or missing; a failed second rename leaves the old file as USERS.OLD and
// the new one as USERS.$$$; after it the new file is in place.
TEST(UserFileSwap, FailureAtEachFileOperation) {
  const int kInjected = ENOTRECOVERABLE;
  NightRun good;
  ASSERT_EQ(RunNight(good), 0);
  const std::vector<std::string> trace = good.plat.log;
  const std::size_t firstRename = good.IndexOf("Rename", kUsersBbs, kUsersOld);
  const std::size_t secondRename = good.IndexOf("Rename", kUsersNew, kUsersBbs);
  ASSERT_EQ(secondRename, firstRename + 1);
  const Bytes old = MakeUserFile(kUsers);

  auto expectedCode = [&](const std::string& op) {
    auto is = [&op](const std::string& prefix) { return op.rfind(prefix, 0) == 0; };
    const std::string kStateFile = Key(accounting_test::kStateFile);
    const std::string kUsersBbs = Key(accounting_test::kUsersBbs);
    const std::string kUsersOld = Key(accounting_test::kUsersOld);
    const std::string kLogFile = Key(accounting_test::kLogFile);
    if (op == std::string("Open ") + kStateFile) return 0;  // then created afresh
    if (is("ModificationTime") || is("SetHidden") || is("ClearAttributes")) return 0;
    // Who is online, when USERON.BBS cannot be read, is not known: the night goes on.
    if (is("OpenForReading C:\\RA\\USERON.BBS") || is("WriteErrorLine")) return 0;
    if (op == std::string("Open ") + kUsersBbs) return 3;
    if (is("FreeSpace")) return 4;
    if (op == std::string("OpenForReading ") + kLogFile || op == std::string("Open ") + kLogFile) return 6;
    if (op == std::string("Create ") + kStateFile) return 6;
    if (op == std::string("Open ") + kUsersOld) return EEXIST;  // not deleted, so the rename fails
    return kInjected;
  };

  for (std::size_t i = 0; i < trace.size(); ++i) {
    SCOPED_TRACE("failing operation " + std::to_string(i) + ": " + trace[i]);
    NightRun r;
    std::size_t calls = 0;
    r.plat.failWhen = [&](const std::string&) { return calls++ == i ? kInjected : 0; };
    int code = RunNight(r);
    EXPECT_EQ(code, expectedCode(trace[i]));
    if (code == 0 || i > secondRename) {
      EXPECT_EQ(r.plat.Data(kUsersBbs), NewUsers());
      EXPECT_EQ(r.plat.Data(kUsersOld), old);
    } else if (i == secondRename) {
      EXPECT_FALSE(r.plat.Exists(kUsersBbs));
      EXPECT_EQ(r.plat.Data(kUsersOld), old);
      EXPECT_EQ(r.plat.Data(kUsersNew), NewUsers());
    } else {
      EXPECT_EQ(r.plat.Data(kUsersBbs), old);
      EXPECT_EQ(r.Stamp(), kLastGoodRun);
    }
  }
}

}  // namespace
