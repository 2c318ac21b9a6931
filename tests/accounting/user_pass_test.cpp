/*
 * Runs the night's preparation and its pass over the user file on a fake platform, then checks the
 * new file, the log, the totals and the end codes. A run object puts USERS.BBS and an empty log in
 * place, and a test may still change the plan or the platform before it prepares. Prepare has to
 * come before the pass, and in both steps -1 means that the night goes on, while another number is
 * its end code. The swap is not reached here, so USERS.BBS keeps its old bytes and the results are
 * read from USERS.$$$.
 */
#include "accounting/user_pass.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "accounting_fixture.h"

namespace {

using namespace accounting_test;
using testing_support::Bytes;
using testing_support::MakeUserFile;
using testing_support::MakeUserRecord;
using testing_support::User;
using testing_support::UserFields;


// The night's preparation with an existing empty log, then its pass; USERS.$$$ is left
// as the pass wrote it.
struct PassRun : FakeRun {
  // Empty until Prepare builds it, so that options a test sets in the plan after construction are
  // there when the night is made.
  std::optional<run::Night> night;
  explicit PassRun(const Bytes& users) {
    plat.Put(kUsersBbs, users);
    plat.Put(kLogFile, {});
  }
  int Prepare() {
    night.emplace(plat, plan);
    return EndCode(night->Prepare());
  }
  // An ending is shown and closed as the night does it.
  int Pass() {
    // A stop goes through End, which gives the exit code the tests compare; without one the night
    // stays open and USERS.$$$ can be inspected.
    platform::Stop stop = night->Pass();
    return stop ? night->End(stop) : -1;
  }
  // Needs a Prepare before it, since it reads through the optional night.
  const accounting::RunTotals& Totals() const { return night->Totals(); }
  std::string Log() const { return Text(plat.Data(kLogFile)); }
};

TEST(UserPass, WritesEveryRecordAndLogsDeratings) {
  std::vector<UserFields> in = {User("FIRST", 1), User("ALICE", 1), User("BOB", 11), User("CAROL", 0),
                              User("DAVE", 12), User("ERIN", 5, 0)};
  PassRun r(MakeUserFile(in));
  ASSERT_EQ(r.Prepare(), -1);
  ASSERT_EQ(r.Pass(), -1);

  // FIRST, CAROL (no credit) and ERIN come out unchanged. ALICE goes from 1 to 0 and is lowered,
  // BOB from 11 to 10 and gets the warning flag, DAVE from 12 to 11 without one.
  std::vector<UserFields> out = in;
  out[1].credit = 0, out[1].security = 5, out[1].flags[1] = kLower;
  out[2].credit = 10, out[2].flags[0] |= kWarning;
  out[4].credit = 11;
  EXPECT_EQ(r.plat.Data(kUsersNew), MakeUserFile(out));
  EXPECT_EQ(r.plat.Data(kUsersBbs), MakeUserFile(in));
  EXPECT_EQ(r.Log(), "> 07-Mar-90 09:05:03  User    1 :- ALICE has been de-rated.\r\n");
  // Six records and the read that meets the end of the file.
  EXPECT_EQ(r.Totals().readsMade, 7);
  EXPECT_EQ(r.Totals().adjusted, 3);
  EXPECT_EQ(r.Totals().pendingRenewals, 1);
  EXPECT_EQ(r.Totals().lowered, 1);
  // One sound of two tones for the whole pass, although three users were debited.
  ASSERT_EQ(r.plat.sounds.size(), 1u);
  ASSERT_EQ(r.plat.sounds[0].size(), 2u);
  EXPECT_EQ(r.plat.sounds[0][0].hertz, 2000);
  EXPECT_EQ(r.plat.sounds[0][0].milliseconds, 20);
  EXPECT_EQ(r.plat.sounds[0][1].hertz, 600);
  EXPECT_EQ(r.plat.sounds[0][1].milliseconds, 60);
}

TEST(UserPass, SumsAreWidenedWithTheirSign) {
  UserFields a = User("A", 0), b = User("B", 0), c = User("C", 0);
  // 40000 does not fit 16 signed bits and is stored as -25536, so the upload sum is 34464, not
  // 100000.
  a.uploadKb = 30000, b.uploadKb = 30000, c.uploadKb = static_cast<std::int16_t>(40000);
  a.downloadKb = -1, b.downloadKb = 32767, c.downloadKb = 2;
  a.uploads = 1, b.uploads = 2, c.uploads = 3;
  // 65535 is stored as -1, so the downloads add up to -1 + 10 + 0 = 9.
  a.downloads = static_cast<std::int16_t>(65535), b.downloads = 10, c.downloads = 0;
  PassRun r(MakeUserFile({a, b, c}));
  ASSERT_EQ(r.Prepare(), -1);
  ASSERT_EQ(r.Pass(), -1);
  EXPECT_EQ(r.Totals().totalUploadKb, 60000 - 25536);
  EXPECT_EQ(r.Totals().totalDownloadKb, 32768);
  EXPECT_EQ(r.Totals().totalUploads, 6);
  EXPECT_EQ(r.Totals().totalDownloads, 9);
}

// Sums that pass the 32-bit range wrap as two's complement numbers, never undefined.
TEST(UserPass, SumsWrapPastTheirThirtyTwoBits) {
  // Just enough records to leave the range both ways: 65540 x 32767 = 2147549180 wraps to
  // -2147418116, and 65540 x -32768 = -2147614720 wraps to 2147352576.
  const int count = 65540;
  UserFields u = User("U", 0);
  u.uploadKb = 32767;
  u.downloads = -32768;
  PassRun r(MakeUserFile(std::vector<UserFields>(count, u)));
  ASSERT_EQ(r.Prepare(), -1);
  ASSERT_EQ(r.Pass(), -1);
  EXPECT_EQ(r.Totals().totalUploadKb,
            static_cast<std::int32_t>(static_cast<std::uint32_t>(count) * 32767u));
  EXPECT_EQ(r.Totals().totalDownloads,
            static_cast<std::int32_t>(static_cast<std::uint32_t>(count) * 0xFFFF8000u));
}

TEST(UserPass, ShortFinalPieceIsCarriedThroughAndNotAUser) {
  Bytes users = MakeUserFile({User("FIRST", 30), User("SECOND", 30)});
  Bytes tail = MakeUserRecord(User("TAIL", 1));
  tail.resize(100);
  // A marked byte inside the 100 that are kept, so the comparison shows whether the piece was
  // copied unchanged.
  tail[40] = 0x77;
  Bytes file = users;
  file.insert(file.end(), tail.begin(), tail.end());
  PassRun r(file);
  ASSERT_EQ(r.Prepare(), -1);
  ASSERT_EQ(r.Pass(), -1);
  Bytes expected = MakeUserFile({User("FIRST", 30), User("SECOND", 29)});
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(r.plat.Data(kUsersNew), expected);
  // Two whole records and the short read that ends the pass. Only SECOND is debited, as the first
  // record is left alone.
  EXPECT_EQ(r.Totals().readsMade, 3);
  EXPECT_EQ(r.Totals().adjusted, 1);
}

TEST(UserPass, EmptyFileWritesNothing) {
  PassRun r({});
  r.plat.Put(kUsersNew, {'o', 'l', 'd'});  // left by a failed run: emptied, not appended to
  ASSERT_EQ(r.Prepare(), -1);
  ASSERT_EQ(r.Pass(), -1);
  EXPECT_TRUE(r.plat.Data(kUsersNew).empty());
  EXPECT_EQ(r.Totals().readsMade, 1);
}

TEST(UserPass, RecordNumbersStayRightPast32767) {
  const int count = 40000;
  std::vector<UserFields> in(count, User("U", 30));
  // Index 32999 is past the largest signed 16-bit number. The log counts records from 0, so it
  // shows the index itself.
  in[32999] = User("AT 33000", 1);
  in[39999] = User("LAST", 1);
  PassRun r(MakeUserFile(in));
  ASSERT_EQ(r.Prepare(), -1);
  ASSERT_EQ(r.Pass(), -1);
  EXPECT_EQ(r.Log(),
            "> 07-Mar-90 09:05:03  User 32999 :- AT 33000 has been de-rated.\r\n"
            "> 07-Mar-90 09:05:03  User 39999 :- LAST has been de-rated.\r\n");
  EXPECT_EQ(r.Totals().readsMade, count + 1);
  EXPECT_EQ(r.Totals().adjusted, count - 1);
  EXPECT_EQ(r.Totals().lowered, 2);
  std::vector<UserFields> out = in;
  for (int i = 1; i < count; ++i) out[i].credit = static_cast<std::int16_t>(in[i].credit - 1);
  out[32999].security = out[39999].security = 5;
  out[32999].flags[1] = out[39999].flags[1] = kLower;
  EXPECT_EQ(r.plat.Data(kUsersNew), MakeUserFile(out));
}

TEST(UserPass, CtrlCOrEscAbortsWithTheRecordInHandUnwritten) {
  for (int key : {3, 27}) {
    SCOPED_TRACE(key);
    std::vector<UserFields> in(60, User("U", 30));
    in[39] = User("FORTY", 1);
    PassRun r(MakeUserFile(in));
    r.plan.options.screenUpdates = true;
    // One poll for each of the first 39 records: no key, except an 'x' at the sixth, which must
    // not stop the pass. The abort key then meets the fortieth record.
    for (int i = 0; i < 39; ++i) r.plat.keys.push_back(i == 5 ? 'x' : -1);
    r.plat.keys.push_back(key);
    ASSERT_EQ(r.Prepare(), -1);
    EXPECT_EQ(r.Pass(), 5);
    EXPECT_FALSE(r.plat.Exists(kUsersNew));
    EXPECT_EQ(r.plat.Data(kUsersBbs), MakeUserFile(in));
    // The rules for record 40 ran: its log line is there and the log was closed.
    EXPECT_EQ(r.Log(), "> 07-Mar-90 09:05:03  User   39 :- FORTY has been de-rated.\r\n");
    EXPECT_TRUE(r.plat.NothingOpenBut(kStateFile));
    EXPECT_NE(r.plat.consoleOutput.find("Aborted."), std::string::npos);
    EXPECT_EQ(r.plat.consoleOutput.find("records read"), std::string::npos);  // no summary
    const platform::Screen& screen = r.plat.TheConsole().TheScreen();
    std::string row18;
    for (int col = 1; col <= 8; ++col) row18.push_back(static_cast<char>(screen.At(col, 18).ch));
    EXPECT_EQ(row18, "Aborted.");
  }
}

TEST(UserPass, FailedOrShortWriteEndsTheRunWithItsErrorNumber) {
  std::vector<UserFields> in(1000, User("U", 30));
  {
    PassRun r(MakeUserFile(in));
    ASSERT_EQ(r.Prepare(), -1);
    // Set after Prepare, so that the limit meets the pass and not the preparation.
    r.plat.shortWriteLimit = 4000;
    EXPECT_EQ(r.Pass(), ENOSPC);
    EXPECT_EQ(r.plat.Data(kUsersBbs), MakeUserFile(in));
  }
  {
    PassRun r(MakeUserFile(in));
    ASSERT_EQ(r.Prepare(), -1);
    r.plat.failWhen = [](const std::string& op) { return op == std::string("Write ") + kUsersNew ? EIO : 0; };
    EXPECT_EQ(r.Pass(), EIO);
    EXPECT_EQ(r.plat.Data(kUsersBbs), MakeUserFile(in));
  }
}

TEST(UserPass, MissingOrReadOnlyUserFileIsReported) {
  for (bool present : {false, true}) {
    FakeRun r;
    if (present) r.plat.Put(kUsersBbs, MakeUserFile({User("A", 1)}), /*readOnly=*/true);
    // Opens the user file directly, without a night: an absent file and a read-only one give the
    // same code 3.
    accounting::UserFiles files(r.plat, r.plan.config.msgBasePath, bbs::UserCodecFor(r.plan.config.generation));
    EXPECT_EQ(EndCode(files.Open()), 3);
  }
}

}  // namespace
