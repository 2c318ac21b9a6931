// The message base shared with another writer that locks it as the BBS's tools do: a
// MailShot night beside one that appends, and a night whose lock is held for ever.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "e2e/night_harness.h"
#include "notices/base_check.h"
#include "notices/base_image.h"
#include "support/bbs_fixture.h"
#include "support/locks.h"
#include "support/run_binary.h"
#include "support/traced_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BaseImage;
using testing_support::Bytes;
using testing_support::DecodeBase;
using testing_support::DecodedBase;
using testing_support::FixtureBbs;
using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::UserFields;

// Runs MailShot nights on a message base that a second process, BASE_WRITER, is using at the same
// time. SharedBase builds the BBS with two earlier messages, a sysop and a chosen number of users
// who are due a notice. The first test lets both programs append and then accounts for every
// message by number, sender and addressee. The second has the writer hold its lock past the
// night's waiting time and checks that the night gives up with nothing changed. In both, the other
// process has to be started before the night.
constexpr const char* kTemplate = "News for \x06" "A from \x0b" "B.\r";

struct SharedBase {
  FixtureBbs bbs;
  std::vector<UserFields> users;

  // The two earlier messages go to board 1 and the notices to board 3, so a board number tells
  // them apart. The sysop has no flags set and gets no notice, which makes the number of notices
  // equal to accountable.
  explicit SharedBase(int accountable) {
    bbs.WriteConfig();
    testing_support::WriteFile(bbs.root / "MESSAGES.RA", testing_support::MakeBoards({0, 1, 0}));
    // The template literal is cut after \x06 and \x0b because a hex escape swallows any hex digits
    // that follow: "\x06A" would be the single character 0x6A. For USER 7 it yields "News for USER
    // 7 from The Test Board."
    testing_support::WriteFile(bbs.txtFiles / "Tolvanem.tpl", std::string(kTemplate));
    BaseImage base;
    testing_support::AddMessage(base, {1, 1, "An earlier message\r", "JOHN SMITH"});
    testing_support::AddMessage(base, {2, 1, std::string(300, 'e'), "MARY JONES"});
    WriteBase(base);
    UserFields sysop;
    sysop.name = "SAM SYSOP";
    users.push_back(sysop);
    for (int i = 0; i < accountable; ++i) {
      UserFields u;
      u.name = "USER " + std::to_string(i + 1);
      u.flags = {0x01, 0, 0, 0};
      users.push_back(u);
    }
    bbs.WriteUsers(users);
  }
  void WriteBase(const BaseImage& base) const { testing_support::WriteBaseFiles(bbs.msgBase, base); }
  BaseImage ReadBase() const { return testing_support::ReadBaseFiles(bbs.msgBase); }
  // Without /WA and /LA the night is a MailShot, which posts to every user with the /EA flag; /M3
  // picks the third board of MESSAGES.RA.
  ProcessResult MailShot() const {
    return RunProcess(TOLVANE_BINARY, {"/EA,1", "/M3", "/Q"}, {{"RA", bbs.root.string()}},
                      bbs.dir.path().string());
  }
};

TEST(SharedBase, MailShotBesideALockingWriterKeepsEveryMessageOfBoth) {
  constexpr int kUsers = 300, kWriterMessages = 1500, kNights = 30;
  int interleaved = 0;
  for (int night = 0; night < kNights; ++night) {
    SCOPED_TRACE("night " + std::to_string(night + 1));
    SharedBase t(kUsers);
    ProcessResult writer;
    std::thread other([&] {
      writer = RunProcess(BASE_WRITER, {t.bbs.msgBase.string(), std::to_string(kWriterMessages), "--pause", "0"}, {});
    });
    // The writer busy appending before the night opens the base.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ProcessResult r = t.MailShot();
    // The thread fills writer by reference, so writer may be read only after this. It also has to
    // come before the first ASSERT: a failed one returns from the test, and destroying a thread
    // that is still joinable ends the whole program.
    other.join();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(writer.exitCode, 0) << writer.err;

    BaseImage after = t.ReadBase();
    EXPECT_EQ(night_harness::BaseProblem(t.bbs.msgBase), "");
    EXPECT_EQ(testing_support::VerdictOf(after), notices::BaseVerdict::kWhole);
    DecodedBase base = DecodeBase(after);
    // 2 + 300 + 1500 = 1802. A message overwritten by the other program would leave the base short
    // of this.
    const std::size_t total = 2 + kUsers + kWriterMessages;
    ASSERT_EQ(base.messages.size(), total);
    EXPECT_EQ(base.info.highMsg, total);
    EXPECT_EQ(base.info.totalActive, total);

    // Numbered 1 on in record order; the writer's where it said, the notices one to each user.
    std::set<int> writers;
    for (int n : testing_support::PrintedNumbers(writer.out)) writers.insert(n);
    // The set drops repeats, so a full 1500 also means the writer never reported the same number
    // twice.
    EXPECT_EQ(writers.size(), static_cast<std::size_t>(kWriterMessages));
    std::multiset<std::string> noticed;
    bool seenWriter = false, noticeAfterWriter = false;
    for (std::size_t k = 0; k < total; ++k) {
      const auto& m = base.messages[k];
      // Records count from 0 and messages from 1; a number given out twice or skipped breaks the
      // match at that record.
      EXPECT_EQ(m.header.msgNum, k + 1);
      EXPECT_EQ(m.index.msgNum, k + 1);
      if (k < 2) continue;
      if (m.header.whoFrom == "SECOND WRITER") {
        seenWriter = true;
        EXPECT_EQ(writers.count(m.header.msgNum), 1u) << m.header.msgNum;
        // rfind with position 0 is a starts-with test. The comma closes the number, so "Message
        // 12," does not match message 123.
        EXPECT_EQ(m.text.rfind("Message " + std::to_string(k + 1) + ",", 0), 0u);
      } else {
        // Turns true at the first notice that stands behind a message of the writer, and stays
        // true for that night.
        noticeAfterWriter = noticeAfterWriter || seenWriter;
        EXPECT_EQ(m.header.board, 3);
        EXPECT_EQ(m.text.rfind("News for " + m.header.whoTo + " from The Test Board.\r", 0), 0u) << m.text;
        noticed.insert(m.header.whoTo);
      }
    }
    // A multiset keeps duplicates, so 300 entries with each name counted once rule out both a user
    // left out and a user noticed twice.
    EXPECT_EQ(noticed.size(), static_cast<std::size_t>(kUsers));
    for (int i = 1; i <= kUsers; ++i) EXPECT_EQ(noticed.count("USER " + std::to_string(i)), 1u);
    interleaved += noticeAfterWriter;
  }
  std::cout << "MailShot nights beside a locking writer: " << kNights
            << ", the writer's messages among the notices: " << interleaved << std::endl;
  // Otherwise the two never wrote at the same time and the night proved nothing.
  EXPECT_GT(interleaved, 0);
}

TEST(SharedBase, LockHeldForEverEndsTheNightWith14After30Seconds) {
  SharedBase t(3);
  const fs::path info = t.bbs.msgBase / "msginfo.bbs";
  const Bytes users = testing_support::ReadFile(t.bbs.msgBase / "USERS.BBS");
  // Both copies are read before the holder starts, so they show the state the night must leave.
  const BaseImage before = t.ReadBase();
  // The second writer takes the lock and holds it until the test ends it.
  testing_support::BackgroundProcess holder(BASE_WRITER, {t.bbs.msgBase.string(), "0", "--hold", "600000"}, {},
                                            t.bbs.dir.path(), "holder");
  bool held = false;
  // Up to 400 tries 5 ms apart give the holder about two seconds to take its lock. A night started
  // sooner could find the base free and finish normally.
  for (int i = 0; i < 400 && !held; ++i) {
    held = testing_support::SomeoneLocks(info, 406, 2);
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(held);

  auto start = std::chrono::steady_clock::now();
  ProcessResult r = t.MailShot();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "A night beside a lock held for ever waited " << seconds << " s" << std::endl;

  EXPECT_EQ(r.exitCode, 14) << r.out << r.err;
  // Under 30 seconds the night would have given up early; the 15 seconds above that leave room for
  // starting up and a slow machine. The holder's 600000 ms outlast both limits, so the lock cannot
  // come free in between.
  EXPECT_GE(seconds, 30.0);
  EXPECT_LT(seconds, 45.0);
  EXPECT_NE(r.out.find("\u25A0 Error; RA Message base is locked!\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\u25A0 Another program kept " + info.string() + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "Tolvane: " + info.string() + " stayed locked by another program for 30 seconds\n");
  // The night must give up before it touches the user file, so neither a changed USERS.BBS nor a
  // leftover USERS.$$$ may be found.
  EXPECT_EQ(testing_support::ReadFile(t.bbs.msgBase / "USERS.BBS"), users);
  EXPECT_FALSE(fs::exists(t.bbs.msgBase / "USERS.$$$"));
  EXPECT_FALSE(fs::exists(t.bbs.msgBase / "MBUNLOCK.NOW"));
  EXPECT_EQ(t.ReadBase().files, before.files);
}

}  // namespace
