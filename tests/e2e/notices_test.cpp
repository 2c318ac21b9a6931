// Notices through the built binary: a night in account mode and a mail shot over a
// fixture BBS, checked by decoding the five files of the message base.
#include <gtest/gtest.h>

#include <regex>

#include "e2e/tree_snapshot.h"
#include "notices/base_image.h"
#include "support/bbs_fixture.h"
#include "support/run_binary.h"

namespace {

using testing_support::AddMessage;
using testing_support::BaseImage;
using testing_support::Bytes;
using testing_support::DecodeBase;
using testing_support::DecodedBase;
using testing_support::FixtureBbs;
using testing_support::RunProcess;
using testing_support::User;
using testing_support::UserFields;

// Every notice text expected below ends with this after the template's own text, so a template
// ending in "\r" gives three carriage returns in a row before the dashes.
const std::string kClosing = "\r\r--- Tolvane v1.1 \r";

// A fixture BBS that already holds a message base. The constructor writes the configuration,
// MESSAGES.RA and the base; users and templates are left to each test, which must write them
// before Run.
struct NoticeBbs {
  FixtureBbs bbs;
  // The base as first written, kept so that a test can compare the files after a run with it or
  // derive a damaged copy from it.
  BaseImage before;

  NoticeBbs() {
    bbs.WriteConfig();
    testing_support::WriteFile(bbs.root / "MESSAGES.RA", testing_support::MakeBoards({0, 1, 0}));
    // Two messages of the BBS's own on another board.
    AddMessage(before, {1, 1, "An earlier message\r", "JOHN SMITH"});
    // At 300 characters this text overflows one 255-character block and takes two. With one block
    // for the message before it, blocks 0 to 2 are used and the next message starts at block 3.
    AddMessage(before, {2, 1, std::string(300, 'e'), "MARY JONES"});
    WriteBase(before);
  }
  void WriteBase(const BaseImage& base) { testing_support::WriteBaseFiles(bbs.msgBase, base); }
  BaseImage ReadBase() const { return testing_support::ReadBaseFiles(bbs.msgBase); }
  void Template(const std::string& name, const std::string& text) {
    testing_support::WriteFile(bbs.txtFiles / name, text);
  }
  testing_support::ProcessResult Run(const std::vector<std::string>& args) {
    return RunProcess(TOLVANE_BINARY, args, {{"RA", bbs.root.string()}}, bbs.dir.path().string());
  }
};


// Checks what all notices share, and that the header, index and to-index entries of one message
// agree. Date and time are matched by shape alone, because these runs use the real clock.
void ExpectNoticeHeader(const testing_support::DecodedMessage& m, std::uint16_t number,
                        std::uint8_t board) {
  EXPECT_EQ(m.header.msgNum, number);
  EXPECT_EQ(m.index.msgNum, number);
  EXPECT_EQ(m.header.board, board);
  EXPECT_EQ(m.index.board, board);
  EXPECT_EQ(m.to.whoTo, m.header.whoTo);
  EXPECT_EQ(m.header.whoFrom, "Sam Sysop");
  EXPECT_EQ(m.header.msgAttr, 0x48);
  EXPECT_EQ(m.header.destZone, 2);
  EXPECT_EQ(m.header.origZone, 2);
  EXPECT_EQ(m.header.destNet, 280);
  EXPECT_EQ(m.header.origNode, 5);
  EXPECT_TRUE(std::regex_match(m.header.postTime, std::regex("[0-2][0-9]:[0-5][0-9]"))) << m.header.postTime;
  EXPECT_TRUE(std::regex_match(m.header.postDate, std::regex("[01][0-9]-[0-3][0-9]-[0-9][0-9]")))
      << m.header.postDate;
}

TEST(NoticesE2e, AccountNightPostsWarningAndReducedNotices) {
  NoticeBbs t;
  // Five users, two notices: JOHN SMITH goes from 22 to 21 days and is warned, MARY JONES from 1
  // to 0 and is reduced. The sysop, the user without flag 0x01 and the one whose warning flag 0x02
  // is already set get nothing.
  t.bbs.WriteUsers({User("SAM SYSOP", 5), User("JOHN SMITH", 22), User("MARY JONES", 1),
                    User("NOT ENABLED", 1, 0x00), User("ALREADY WARNED", 10, 0x03)});
  // The \x0bS line supplies the subject and does not appear in the posted text.
  t.Template("Tolvanew.tpl", "\x0bSAbout your account\r\nDear \x06W,\r\nYou have \x06L days left.\r\n");
  // The literal is split after \x06 because "a" is a hex digit and would otherwise become part of
  // the escape. With no subject line here, the subject is the default "Re: Access Level"; the
  // final \x1a is not posted.
  t.Template("Tolvaner.tpl", "Dear \x06" "a, your level is now \x06O.\r\x1a");

  auto r = t.Run({"/EA,1", "/WA,2", "/LA,3", "/M3", "/Q", "/O"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");

  BaseImage after = t.ReadBase();
  // File 0 is left out because its counts are rewritten in place. The other files may only grow,
  // so their old bytes must still stand at the front.
  for (int i = 1; i < notices::kBaseFileCount; ++i)
    EXPECT_TRUE(std::equal(t.before[i].begin(), t.before[i].end(), after[i].begin())) << i;
  DecodedBase base = DecodeBase(after);
  ASSERT_EQ(base.messages.size(), 4u);
  EXPECT_EQ(base.info.highMsg, 4);
  EXPECT_EQ(base.info.totalActive, 4);
  // The array counts from 0, so board 1 is at [0] and board 3, chosen by /M3, at [2].
  EXPECT_EQ(base.info.activeOnBoard[0], 2);
  EXPECT_EQ(base.info.activeOnBoard[2], 2);

  const auto& warning = base.messages[2];
  ExpectNoticeHeader(warning, 3, 3);
  EXPECT_EQ(warning.header.whoTo, "JOHN SMITH");
  EXPECT_EQ(warning.header.subject, "About your account");
  EXPECT_EQ(warning.header.startBlock, 3);
  EXPECT_EQ(warning.text, "Dear JOHN,\r\nYou have 21 days left.\r\n" + kClosing);

  const auto& reduced = base.messages[3];
  ExpectNoticeHeader(reduced, 4, 3);
  EXPECT_EQ(reduced.header.whoTo, "MARY JONES");
  EXPECT_EQ(reduced.header.subject, "Re: Access Level");
  EXPECT_EQ(reduced.text, "Dear MARY JONES, your level is now 5.\r" + kClosing);
}

// Without /WA and /LA, and with Tolvanem.tpl present, each enabled user except the sysop gets a
// notice whatever the credit: MARY JONES at -4 is included.
TEST(NoticesE2e, MailShotNightPostsOneNoticePerAccountableUser) {
  NoticeBbs t;
  t.bbs.WriteUsers({User("SAM SYSOP", 5), User("JOHN SMITH", 22), User("NOT ENABLED", 1, 0x00),
                    User("MARY JONES", -4)});
  t.Template("Tolvanem.tpl", "News for \x06" "A from \x0b" "B.\r");

  auto r = t.Run({"/EA,1", "/M3", "/Q"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  DecodedBase base = DecodeBase(t.ReadBase());
  ASSERT_EQ(base.messages.size(), 4u);
  const char* names[] = {"JOHN SMITH", "MARY JONES"};
  for (int i = 0; i < 2; ++i) {
    const auto& m = base.messages[2 + i];
    ExpectNoticeHeader(m, static_cast<std::uint16_t>(3 + i), 3);
    EXPECT_EQ(m.header.whoTo, names[i]);
    EXPECT_EQ(m.header.subject, "Re: MailShot Message");
    EXPECT_EQ(m.text, "News for " + std::string(names[i]) + " from The Test Board.\r" + kClosing);
  }
  // The first notice fits in one text block, so the second starts in the very next one.
  EXPECT_EQ(base.messages[3].header.startBlock, base.messages[2].header.startBlock + 1);
}

// MARY JONES, with one day left, would be debited and sent a notice in both cases, so unchanged
// files show that the night stopped before touching users or messages.
TEST(NoticesE2e, MissingBaseFileEndsWith9AndDamagedBaseWith13WritingNothing) {
  {
    NoticeBbs t;
    t.bbs.WriteUsers({User("SAM SYSOP", 5), User("MARY JONES", 1)});
    t.Template("Tolvanew.tpl", "W\r");
    t.Template("Tolvaner.tpl", "R\r");
    std::filesystem::remove(t.bbs.msgBase / "msgidx.bbs");
    auto before = testing_support::TreeSnapshot(t.bbs.dir.path());
    auto r = t.Run({"/EA,1", "/WA,2", "/LA,3", "/M3", "/Q", "/O"});
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_NE(r.out.find("\u25A0 Error; Could not find RA Message files!\n\n"
                         "\u25A0 An important Message file is missing.\n"
                         "\u25A0 Please investigate and re-run.\n\n"),
              std::string::npos)
        << r.out;
    // The state file of the run guard is made before the base is opened; nothing else
    // changes.
    auto after = testing_support::TreeSnapshot(t.bbs.dir.path());
    // Walking the names from before the run lets the new state file pass. Directories are skipped
    // since creating a file inside one can alter its own facts.
    for (const auto& [name, facts] : before) {
      if (std::filesystem::is_directory(t.bbs.dir.path() / name)) continue;
      EXPECT_EQ(after[name], facts) << name;
    }
  }
  {
    NoticeBbs t;
    t.bbs.WriteUsers({User("SAM SYSOP", 5), User("MARY JONES", 1)});
    t.Template("Tolvanew.tpl", "W\r");
    t.Template("Tolvaner.tpl", "R\r");
    BaseImage damaged = t.before;
    // An index entry is three bytes, the message number with its low byte first and then the
    // board. Size minus 3 is thus the low byte of the last number, turned from 2 into 1.
    damaged[notices::kMsgIdx][damaged[notices::kMsgIdx].size() - 3] = 1;  // the last entry names message 1
    t.WriteBase(damaged);
    auto before = testing_support::TreeSnapshot(t.bbs.dir.path());
    auto r = t.Run({"/EA,1", "/WA,2", "/LA,3", "/M3", "/Q", "/O"});
    EXPECT_EQ(r.exitCode, 13);
    const std::string problem =
        "msgidx.bbs has the entry of message 1 on board 1 where msghdr.bbs has message 2 on board 1, the last "
        "message.";
    EXPECT_NE(r.out.find(problem.substr(0, 60)), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "Tolvane: the message base of " + (t.bbs.msgBase / "msginfo.bbs").string() +
                         " is damaged: " + problem + "\n");
    // Needs its own check, because the loop below looks only at names that existed before the run
    // and would not notice a new file.
    EXPECT_FALSE(std::filesystem::exists(t.bbs.msgBase / "USERS.$$$"));
    auto after = testing_support::TreeSnapshot(t.bbs.dir.path());
    for (const auto& [name, facts] : before) {
      if (std::filesystem::is_directory(t.bbs.dir.path() / name)) continue;
      EXPECT_EQ(after[name], facts) << name;
    }
  }
}

// A counted header without its index entries at the end of the base is what a power cut
// leaves when msginfo.bbs and the header reached the disk and the index did not: the
// night repairs it, with one line, and posts.
TEST(NoticesE2e, BaseEndingInACountedHeaderWithoutItsIndexIsRepairedAndPostedTo) {
  NoticeBbs t;
  t.bbs.WriteUsers({User("SAM SYSOP", 5), User("MARY JONES", 1)});
  t.Template("Tolvanew.tpl", "W\r");
  t.Template("Tolvaner.tpl", "R\r");
  BaseImage torn = t.before;
  // Keeps the three-byte entry of message 1 and drops that of message 2, whose header and to-index
  // entry stay and which msginfo.bbs still counts.
  torn[notices::kMsgIdx].resize(3);
  t.WriteBase(torn);
  auto r = t.Run({"/EA,1", "/WA,2", "/LA,3", "/M3", "/Q", "/O"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err,
            "Tolvane: Repaired the end of the message base that an unfinished append left: removed 1 header "
            "from msghdr.bbs, 1 entry from msgtoidx.bbs; recounted msginfo.bbs from the headers that stay: 1 "
            "message where it counted 2 (message numbers up to 2 stay given).\n");
  BaseImage after = t.ReadBase();
  EXPECT_EQ(testing_support::BaseImageProblem(after), "");
  DecodedBase base = DecodeBase(after);
  // Message 1 survives, message 2 is removed by the repair and the notice to MARY JONES is added.
  ASSERT_EQ(base.messages.size(), 2u);
  EXPECT_EQ(base.messages[0].text, "An earlier message\r");
  // The number is 3 although only one message was left: the repair lowers the count but not the
  // highest number given, so 2 is not used again.
  EXPECT_EQ(base.messages[1].header.msgNum, 3);
  EXPECT_EQ(base.messages[1].header.whoTo, "MARY JONES");
}

}  // namespace
