/*
 * Drives notices::MessageBase through open, append and close against a fake platform that keeps
 * files in memory and logs the calls made on it. A test puts a five-file base image on the
 * platform, lets msgBase work on it, then decodes the resulting bytes or reads the log for order
 * of calls, locking and signal holds. Endings come back as a platform::Stop, which EndCode turns
 * into a number: -1 when there is none, otherwise an exit code or errno value. A few tests run a
 * whole run::Night instead, to see the exit code and the report on screen.
 */
#include "notices/message_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "bbs/date_text.h"
#include "notices/base_image.h"
#include "run/night.h"
#include "run/endings.h"
#include "run/report.h"
#include "support/bbs_fixture.h"
#include "support/end_code.h"
#include "support/fake_platform.h"

namespace {

using testing_support::EndCode;

using testing_support::AddMessage;
using testing_support::BaseImage;
using testing_support::DecodeBase;
using testing_support::DecodedBase;
using testing_support::FakePlatform;
using testing_support::kBaseFileNames;
using testing_support::MessageFields;

const std::string kBaseDir = "C:\\RA\\MSG\\";

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Letters a to z over and over, so a block that is lost, repeated or out of place changes the
// decoded text. Blocks hold 255 text bytes and 255 is not a multiple of 26, so neighbouring full
// blocks differ as well.
std::string Pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// The night up to its notices on a platform that holds the base in kBaseDir, with
// USERS.BBS beside it and board 3 local: the endings the base meets while the night is
// prepared are shown and closed as the night shows and closes them.
struct NightOnTheBase {
  static run::NightPlan Plan(bool screenUpdates) {
    run::NightPlan plan;
    plan.bbsDirectory = "C:\\RA\\";
    plan.config.msgBasePath = kBaseDir;
    plan.options.boardNo = 3;
    plan.options.screenUpdates = screenUpdates;
    plan.options.override = true;  // the same platform may see several nights
    return plan;
  }
  // The night is constructed before MESSAGES.RA is put on the platform, as member initialisers run
  // ahead of the body. The file therefore only has to be there by the time a test calls Run().
  NightOnTheBase(FakePlatform& p, bool screenUpdates) : night(p, Plan(screenUpdates)) {
    p.Put("C:\\RA\\MESSAGES.RA", testing_support::MakeBoards({0, 0, 0}));
  }
  // Kept alive while the test looks at what the ending closed.
  run::Night night;
};

// The standard error line of an unexpected failure, as the night writes it.
std::string ErrorLineOf(FakePlatform& p, const platform::Stop& stop) {
  if (!stop || stop->kind != platform::Ending::Kind::kFailure) return "";
  run::ReportFailure(p, stop->error);
  return p.errorLines.empty() ? "" : p.errorLines.back();
}

class MessageBaseTest : public ::testing::Test {
 protected:
  FakePlatform plat;
  bbs::SystemConfig config;
  // Declared after plat and config because it is built from them, and members are constructed in
  // order of declaration. SetUp fills config only afterwards, so the path, zone, net and node
  // expected by the tests have to be picked up from config later than this construction.
  notices::MessageBase msgBase{plat, plat, plat, plat, config};

  void SetUp() override {
    config.msgBasePath = kBaseDir;
    config.zone = 0x0102;  // only the low byte goes into the header
    config.net = 280;
    config.node = 5;
    plat.Put(kBaseDir + "USERS.BBS", std::vector<std::uint8_t>(158, 0));
    Put(BaseImage{});
  }

  // Replaces all five files in one go. Tests also call it while msgBase is open, to stand for
  // another program changing the base between two appends.
  void Put(const BaseImage& base) {
    for (int i = 0; i < notices::kBaseFileCount; ++i)
      plat.Put(kBaseDir + std::string(kBaseFileNames[i]), base[i]);
  }
  // A copy of the files as they are now, whether or not msgBase is open. Several tests look at it
  // before Close() to show that an append has already reached the files.
  BaseImage Files() const {
    BaseImage base;
    for (int i = 0; i < notices::kBaseFileCount; ++i)
      base[i] = plat.Data(kBaseDir + std::string(kBaseFileNames[i]));
    return base;
  }
  void Open() { EXPECT_EQ(EndCode(msgBase.Open()), -1); }
  void Close() { EXPECT_EQ(EndCode(msgBase.Close()), -1); }
  // Hands back the ending for tests that expect one. Append() below makes the same call and
  // demands that there is none.
  platform::Stop Post(std::string_view text, std::string_view whoTo = "JOHN SMITH",
                      std::string_view whoFrom = "Sam Sysop", std::uint8_t board = 3) {
    auto bytes = Bytes(text);
    return msgBase.Append(bytes, whoTo, whoFrom, "Re: Subscription Renewal", board);
  }
  void Append(std::string_view text, std::string_view whoTo = "JOHN SMITH",
              std::string_view whoFrom = "Sam Sysop", std::uint8_t board = 3) {
    EXPECT_EQ(EndCode(Post(text, whoTo, whoFrom, board)), -1);
  }
};

TEST_F(MessageBaseTest, EmptyBaseGetsMessageOneWithEveryHeaderField) {
  BaseImage empty;
  bbs::BaseInfo before;
  // Boards are numbered from 1 and the counters from 0, so this is board 1, while the notice on
  // board 3 is counted in activeOnBoard[2].
  before.activeOnBoard[0] = 7;  // counts of other boards stay as they are
  bbs::EncodeBaseInfo(before, empty[notices::kMsgInfo]);
  Put(empty);
  plat.now = {1990, 3, 7, 9, 5, 3};

  Open();
  // 19 letters and the carriage return make a body of 20 bytes, the length looked for in the first
  // byte of the text block further down.
  Append(std::string(19, 'x') + "\r");
  Close();

  DecodedBase base = DecodeBase(Files());
  // The first message does not raise lowMsg: in a base that was empty it stays 0 although message
  // 1 now exists.
  EXPECT_EQ(base.info.lowMsg, 0);
  EXPECT_EQ(base.info.highMsg, 1);
  EXPECT_EQ(base.info.totalActive, 1);
  EXPECT_EQ(base.info.activeOnBoard[0], 7);
  EXPECT_EQ(base.info.activeOnBoard[2], 1);
  ASSERT_EQ(base.messages.size(), 1u);
  const bbs::MsgHeader& h = base.messages[0].header;
  EXPECT_EQ(h.msgNum, 1);
  EXPECT_EQ(h.prevReply, 0);
  EXPECT_EQ(h.nextReply, 0);
  EXPECT_EQ(h.timesRead, 0);
  EXPECT_EQ(h.startBlock, 0);
  EXPECT_EQ(h.numBlocks, 1);
  EXPECT_EQ(h.destNet, 280);
  EXPECT_EQ(h.origNet, 280);
  EXPECT_EQ(h.destNode, 5);
  EXPECT_EQ(h.origNode, 5);
  EXPECT_EQ(h.destZone, 2);
  EXPECT_EQ(h.origZone, 2);
  EXPECT_EQ(h.cost, 0);
  EXPECT_EQ(h.msgAttr, 0x48);
  EXPECT_EQ(h.netAttr, 0);
  EXPECT_EQ(h.board, 3);
  EXPECT_EQ(h.postTime, bbs::TimeHHMM(plat.now));
  EXPECT_EQ(h.postDate, bbs::DateMMDDYY(plat.now));
  EXPECT_EQ(h.whoTo, "JOHN SMITH");
  EXPECT_EQ(h.whoFrom, "Sam Sysop");
  EXPECT_EQ(h.subject, "Re: Subscription Renewal");
  EXPECT_EQ(base.messages[0].index.msgNum, 1);
  EXPECT_EQ(base.messages[0].index.board, 3);
  EXPECT_EQ(base.messages[0].to.whoTo, "JOHN SMITH");

  // Unused bytes of every string and of the block are zero.
  BaseImage files = Files();
  // The decoded header is encoded again into 187 zero bytes and compared with the whole file. A
  // stray byte that decoding passes over, such as one behind the end of a string, would make the
  // two differ.
  std::vector<std::uint8_t> expectedHeader(187, 0);
  bbs::EncodeMsgHeader(h, expectedHeader);
  EXPECT_EQ(files[notices::kMsgHdr], expectedHeader);
  // The string's length byte is at 42 and the ten letters of JOHN SMITH follow it, so offset 53 is
  // the first unused byte of that field.
  EXPECT_EQ(files[notices::kMsgHdr][42 + 1 + 10], 0);
  ASSERT_EQ(files[notices::kMsgTxt].size(), 256u);
  EXPECT_EQ(files[notices::kMsgTxt][0], 20);
  EXPECT_TRUE(std::all_of(files[notices::kMsgTxt].begin() + 21, files[notices::kMsgTxt].end(),
                          [](std::uint8_t b) { return b == 0; }));
  // An index entry is three bytes: the message number with its low byte first, then the board.
  EXPECT_EQ(files[notices::kMsgIdx], (std::vector<std::uint8_t>{1, 0, 3}));
  EXPECT_EQ(files[notices::kMsgToIdx].size(), 36u);
}

TEST_F(MessageBaseTest, BodiesSplitIntoBlocksOf255) {
  struct Case {
    std::size_t size;
    std::vector<std::uint8_t> lengths;
  };
  for (const Case& c : {Case{20, {20}}, Case{255, {255}}, Case{256, {255, 1}}, Case{510, {255, 255}},
                        Case{8192, {}}}) {
    SCOPED_TRACE(c.size);
    // Starting from an empty base each time makes the file sizes below those of one message alone.
    // It also has the same msgBase opened again after a close.
    Put(BaseImage{});
    Open();
    std::string text = Pattern(c.size);
    Append(text);
    Close();
    DecodedBase base = DecodeBase(Files());
    ASSERT_EQ(base.messages.size(), 1u);
    EXPECT_EQ(base.messages[0].text, text);
    // Division rounded up: 255 gives 509 / 255 = 1, 256 gives 510 / 255 = 2 and 8192 gives 8446 /
    // 255 = 33. On disk a block takes 256 bytes, the length byte and 255 of text, whatever part of
    // it is used.
    std::size_t blocks = (c.size + 254) / 255;
    EXPECT_EQ(base.messages[0].header.numBlocks, blocks);
    EXPECT_EQ(Files()[notices::kMsgTxt].size(), blocks * 256);
    // The 8192-byte case lists no lengths, so only its text, block count and file size are
    // checked.
    if (!c.lengths.empty()) {
      EXPECT_EQ(base.messages[0].blockLengths, c.lengths);
    }
  }
}

TEST_F(MessageBaseTest, PopulatedBaseGetsTheNextNumberAfterItsLastRecords) {
  BaseImage existing;
  AddMessage(existing, {1, 1, Pattern(300)});
  AddMessage(existing, {2, 200, "Short\r"});
  AddMessage(existing, {3, 3, Pattern(600)});
  Put(existing);

  Open();
  Append("Your credit runs low.\r", "MARY JONES", "Sam Sysop", 200);
  Close();

  BaseImage after = Files();
  // What was there stays byte for byte; the new records follow it.
  for (int i = 1; i < notices::kBaseFileCount; ++i)
    EXPECT_TRUE(std::equal(existing[i].begin(), existing[i].end(), after[i].begin())) << i;
  DecodedBase base = DecodeBase(after);
  ASSERT_EQ(base.messages.size(), 4u);
  EXPECT_EQ(base.messages[3].header.msgNum, 4);
  // The texts already there take 2 blocks for 300 bytes, 1 for 6 bytes and 3 for 600 bytes, that
  // is blocks 0 to 5, so the new text starts at block 6.
  EXPECT_EQ(base.messages[3].header.startBlock, 2 + 1 + 3);
  EXPECT_EQ(base.messages[3].index.msgNum, 4);
  EXPECT_EQ(base.messages[3].to.whoTo, "MARY JONES");
  EXPECT_EQ(base.info.highMsg, 4);
  EXPECT_EQ(base.info.totalActive, 4);
  EXPECT_EQ(base.info.lowMsg, 1);

  // Board 200 is the word at offset 404; nothing else in msginfo.bbs changes but the
  // two counters.
  std::vector<std::uint8_t> expected = existing[notices::kMsgInfo];
  // Words are stored low byte first and the values are small, so one byte each is enough. Offset 2
  // is highMsg and offset 4 is totalActive. The board counters start at 6, which puts board 200 at
  // 6 + 199 * 2 = 404. It held one message and now holds two.
  expected[2] = 4;
  expected[4] = 4;
  expected[404] = 2;
  EXPECT_EQ(after[notices::kMsgInfo], expected);
}

TEST_F(MessageBaseTest, TwoNoticesInOneRunFollowEachOther) {
  Open();
  Append(Pattern(300));
  EXPECT_EQ(DecodeBase(Files()).info.highMsg, 1);  // msginfo.bbs written after each
  Append(Pattern(20), "MARY JONES");
  Close();

  DecodedBase base = DecodeBase(Files());
  ASSERT_EQ(base.messages.size(), 2u);
  EXPECT_EQ(base.messages[1].header.msgNum, 2);
  // The first notice has 300 bytes and fills blocks 0 and 1.
  EXPECT_EQ(base.messages[1].header.startBlock, 2);
  EXPECT_EQ(base.messages[1].text, Pattern(20));
  EXPECT_EQ(base.info.highMsg, 2);
  EXPECT_EQ(base.info.totalActive, 2);
  EXPECT_EQ(base.info.activeOnBoard[2], 2);
}

// A clock that reaches midnight between two readings: the header's date and time come
// from one of them, never 23:59 with the next day's date.
TEST_F(MessageBaseTest, NoticePostedAtMidnightTakesDateAndTimeFromOneReading) {
  std::vector<platform::DateTime> readings{{1990, 3, 7, 23, 59, 59}, {1990, 3, 8, 0, 0, 0}};
  std::size_t next = 0;
  // Hands out the readings one after another and then stays on the last, while next counts how
  // often the clock was asked. The count of 1 at the end covers Open, Append and Close together,
  // so a second reading anywhere in them fails the test even if the header came out right.
  plat.clock = [&] { return readings[std::min(next++, readings.size() - 1)]; };
  Open();
  Append("x\r");
  Close();
  DecodedBase base = DecodeBase(Files());
  const bbs::MsgHeader& h = base.messages.at(0).header;
  EXPECT_EQ(h.postDate + " " + h.postTime, "03-07-90 23:59");
  EXPECT_EQ(next, 1u);
}

TEST_F(MessageBaseTest, SenderIsCutTo35) {
  Open();
  Append("Hi\r", "JOHN SMITH", std::string(40, 'S'));
  EXPECT_EQ(DecodeBase(Files()).messages[0].header.whoFrom, std::string(35, 'S'));
}

TEST_F(MessageBaseTest, RunThatPostsNothingLeavesTheFilesUntouched) {
  BaseImage existing;
  AddMessage(existing, {1, 1, Pattern(300)});
  Put(existing);
  Open();
  Close();
  EXPECT_EQ(Files().files, existing.files);
  for (const std::string& entry : plat.log)
    EXPECT_TRUE(entry.rfind("Read ", 0) != 0 && entry.rfind("Write ", 0) != 0) << entry;
}

TEST_F(MessageBaseTest, BaseWithGapsAndDeletedMessagesIsAppendedAtTheEnd) {
  BaseImage existing;
  AddMessage(existing, {1, 1, Pattern(20)});
  AddMessage(existing, {5, 1, Pattern(400), "X", true});  // deleted, still in the files
  AddMessage(existing, {9, 2, Pattern(20)});
  // An editor moved message 1's text to the end of msgtxt.bbs.
  bbs::MsgHeader first = bbs::DecodeMsgHeader(existing[notices::kMsgHdr]);
  // The three texts take 1, 2 and 1 blocks, so message 1 now points at block 4, which the two
  // lines after the encoding add with a length byte of 1. The last header still ends at block 3. A
  // start block worked out from that header would be 4 and would overwrite the moved text; taken
  // from the file size it is 5.
  first.startBlock = static_cast<std::uint16_t>(existing[notices::kMsgTxt].size() / 256);
  bbs::EncodeMsgHeader(first, existing[notices::kMsgHdr]);
  existing[notices::kMsgTxt].resize(existing[notices::kMsgTxt].size() + 256, 0);
  existing[notices::kMsgTxt][existing[notices::kMsgTxt].size() - 256] = 1;
  Put(existing);

  Open();
  Append("Notice\r");
  Close();

  BaseImage after = Files();
  for (int i = 1; i < notices::kBaseFileCount; ++i)
    EXPECT_TRUE(std::equal(existing[i].begin(), existing[i].end(), after[i].begin())) << i;
  DecodedBase base = DecodeBase(after);
  ASSERT_EQ(base.messages.size(), 4u);
  const auto& added = base.messages[3];
  // One more than highMsg, which is 9. The number of records would give 4 and leave the new
  // message numbered below ones that exist.
  EXPECT_EQ(added.header.msgNum, 10);
  EXPECT_EQ(added.index.msgNum, 10);
  EXPECT_EQ(added.header.startBlock, existing[notices::kMsgTxt].size() / 256);
  EXPECT_EQ(added.text, "Notice\r");
  EXPECT_EQ(base.info.highMsg, 10);
  EXPECT_TRUE(plat.errorLines.empty());
}

// All the record files hold the same four entries here and the two past highMsg are marked
// deleted, so nothing is trimmed and no repair line is written. Compare the repair test below,
// where a header past highMsg has no index entry and is removed.
TEST_F(MessageBaseTest, DeletedLastMessagePastHighMsgIsKeptAndItsNumberGivenAgain) {
  // A reader that deletes the last message lowers highMsg to the highest live one and
  // keeps the records: the message stays (a tool may still undelete it), and the next
  // takes the number after highMsg, as the reader chose.
  BaseImage existing;
  AddMessage(existing, {1, 1, Pattern(20)});
  AddMessage(existing, {9, 2, Pattern(20)});
  AddMessage(existing, {10, 2, Pattern(10), "X", true});
  AddMessage(existing, {12, 2, Pattern(10), "X", true});
  bbs::BaseInfo info = bbs::DecodeBaseInfo(existing[notices::kMsgInfo]);
  info.highMsg = 9;
  bbs::EncodeBaseInfo(info, existing[notices::kMsgInfo]);
  Put(existing);

  Open();
  Append("Notice\r");
  Close();

  EXPECT_TRUE(plat.errorLines.empty());
  BaseImage after = Files();
  for (int i = 1; i < notices::kBaseFileCount; ++i)
    EXPECT_TRUE(std::equal(existing[i].begin(), existing[i].end(), after[i].begin())) << i;
  DecodedBase base = DecodeBase(after);
  ASSERT_EQ(base.messages.size(), 5u);
  // Number 10 is now in the base twice, once deleted and once live. The total of 3 counts messages
  // 1 and 9 and the notice, but not the two deleted ones.
  EXPECT_EQ(base.messages[4].header.msgNum, 10);
  EXPECT_EQ(base.messages[4].header.startBlock, existing[notices::kMsgTxt].size() / 256);
  EXPECT_EQ(base.info.highMsg, 10);
  EXPECT_EQ(base.info.totalActive, 3);
}

TEST_F(MessageBaseTest, MessageOfAnotherWriterBetweenTwoNoticesIsKept) {
  Open();
  Append("First\r");

  // The other writer's message takes number 2 and blocks 1 and 2 while msgBase keeps its files
  // open. The second notice can only get number 3 and block 3 if the append takes the counters and
  // sizes afresh; values remembered from the first append would give 2 and 1, on top of the other
  // message.
  BaseImage shared = Files();
  AddMessage(shared, {2, 7, Pattern(300), "OTHER USER"});
  Put(shared);

  Append("Second\r", "MARY JONES");
  Close();

  DecodedBase base = DecodeBase(Files());
  ASSERT_EQ(base.messages.size(), 3u);
  EXPECT_EQ(base.messages[1].text, Pattern(300));
  EXPECT_EQ(base.messages[2].header.msgNum, 3);
  EXPECT_EQ(base.messages[2].header.startBlock, 3);
  EXPECT_EQ(base.messages[2].text, "Second\r");
  EXPECT_EQ(base.info.highMsg, 3);
  EXPECT_EQ(base.info.totalActive, 3);
  EXPECT_EQ(base.info.activeOnBoard[6], 1);
  EXPECT_EQ(base.info.activeOnBoard[2], 2);
}

TEST_F(MessageBaseTest, EachAppendHoldsTheOtherWritersLockAroundItsReadsAndWrites) {
  Open();
  // The second round shows that the lock is given back and taken again for each notice, and that
  // msginfo.bbs is read anew each time.
  for (int notice = 0; notice < 2; ++notice) {
    plat.log.clear();
    Append("Hi\r");
    ASSERT_FALSE(plat.log.empty());
    // The lock covers two bytes from offset 406, just behind the 406-byte record of msginfo.bbs.
    // It must come first in the log and its release last, so that no read or write of the append
    // falls outside it.
    EXPECT_EQ(plat.log.front(), "TryLock C:\\RA\\MSG\\MSGINFO.BBS 406 2");
    EXPECT_EQ(plat.log.back(), "UnlockRange C:\\RA\\MSG\\MSGINFO.BBS 406 2");
    // Signals wait from the taking of the lock until the append is written.
    ASSERT_GE(plat.log.size(), 4u);
    EXPECT_EQ(plat.log[1], "HoldSignals");
    EXPECT_EQ(plat.log[plat.log.size() - 2], "ReleaseSignals");
    EXPECT_NE(std::find(plat.log.begin(), plat.log.end(), "ReadAt C:\\RA\\MSG\\MSGINFO.BBS"), plat.log.end());
    // msginfo.bbs, which makes the message count, is the last write; nothing is synced.
    auto lastWrite = std::find_if(plat.log.rbegin(), plat.log.rend(),
                                  [](const std::string& e) { return e.rfind("WriteAt ", 0) == 0; });
    ASSERT_NE(lastWrite, plat.log.rend());
    EXPECT_EQ(*lastWrite, "WriteAt C:\\RA\\MSG\\MSGINFO.BBS");
    for (const std::string& e : plat.log) EXPECT_TRUE(e.rfind("Sync ", 0) != 0 && e.rfind("Seek ", 0) != 0) << e;
  }
  EXPECT_TRUE(plat.sleeps.empty());
  EXPECT_FALSE(plat.Exists(kBaseDir + "MBUNLOCK.NOW"));
}

TEST_F(MessageBaseTest, EachMissingFileEndsWith9ClosingWhatWasOpened) {
  for (int missing = 0; missing < notices::kBaseFileCount; ++missing) {
    SCOPED_TRACE(kBaseFileNames[missing]);
    FakePlatform p;
    p.Put(kBaseDir + "USERS.BBS", {});
    for (int i = 0; i < notices::kBaseFileCount; ++i)
      if (i != missing) p.Put(kBaseDir + std::string(kBaseFileNames[i]), BaseImage{}[i]);
    // A platform of its own for each round, because the night opens the base itself and the log
    // must hold nothing but this night's calls.
    NightOnTheBase night(p, /*screenUpdates=*/true);

    EXPECT_EQ(night.night.Run(), 9);
    // The user file and the base; the state file and MESSAGES.RA live elsewhere, and
    // USERS.OLD is only looked at (it is absent).
    const std::string open = "Open " + kBaseDir, close = "Close " + kBaseDir;
    std::vector<std::string> opens, closes;
    for (const std::string& e : p.log) {
      if (e == open + "USERS.OLD") continue;
      if (e.rfind(open, 0) == 0) opens.push_back(e.substr(5));
      if (e.rfind(close, 0) == 0) closes.push_back(e.substr(6));
    }
    // A failed open is logged too. With the first file missing that makes USERS.BBS and the failed
    // try, 2 opens and 1 close; with the last of the five missing it is 6 opens and 5 closes. The
    // sums hold because the base is opened in the order of kBaseFileNames and stops at the first
    // file it cannot find.
    ASSERT_EQ(opens.size(), static_cast<std::size_t>(missing + 2));  // USERS.BBS first
    EXPECT_EQ(opens.front(), kBaseDir + "USERS.BBS");
    EXPECT_EQ(closes.size(), static_cast<std::size_t>(missing + 1));
    EXPECT_TRUE(p.NothingOpenBut("C:\\RA\\Tolvane.dat"));
    // With screen updates the report starts at row 17: its banner line, then row 20.
    const platform::Screen& screen = p.TheConsole().TheScreen();
    EXPECT_EQ(screen.RowText(20), "\xFE Error; Could not find RA Message files!");
    EXPECT_EQ(screen.RowText(22), "\xFE An important Message file is missing.");
    EXPECT_EQ(screen.RowText(23), "\xFE Please investigate and re-run.");
  }
}

TEST_F(MessageBaseTest, AShortMsginfoIsRefusedAtOpenWithNothingWritten) {
  BaseImage base;
  AddMessage(base, {1, 1, "One\r"});
  // One byte short, which cuts into the counter of board 200, the last one in the record.
  base[notices::kMsgInfo].resize(405);
  Put(base);
  const std::string line = " msginfo.bbs is 405 bytes, shorter than its 406-byte record.";
  NightOnTheBase night(plat, /*screenUpdates=*/false);
  // Cleared after the night is built, so the log checked below holds only what Run() did.
  plat.log.clear();
  EXPECT_EQ(night.night.Run(), 13);
  EXPECT_EQ(Files().files, base.files);
  EXPECT_TRUE(plat.NothingOpenBut("C:\\RA\\Tolvane.dat"));
  EXPECT_FALSE(plat.Exists(kBaseDir + "USERS.$$$"));
  EXPECT_NE(plat.consoleOutput.find(line), std::string::npos) << plat.consoleOutput;
  EXPECT_NE(plat.consoleOutput.find("Error; RA Message base is damaged!"), std::string::npos);
  EXPECT_EQ(plat.errorLines.back(), "Tolvane: the message base of C:\\RA\\MSG\\msginfo.bbs is damaged:" + line);
  // Judged on the sizes alone.
  for (const std::string& e : plat.log)
    EXPECT_TRUE(e.find(kBaseDir + "MSG") == std::string::npos || e.rfind("Open ", 0) == 0 ||
                e.rfind("Size ", 0) == 0 || e.rfind("Close ", 0) == 0)
        << e;
}

TEST_F(MessageBaseTest, AnUnfinishedEndIsLeftToTheFirstAppend) {
  // Read by nothing at open, whatever an append cut short or another writer's append
  // under way left: a night that posts nothing changes nothing.
  BaseImage base;
  AddMessage(base, {1, 1, "One\r"});
  // No two files agree here: four headers and part of a fifth, two names, no index entries and one
  // text block with 7 bytes more. Open must still succeed and only ask for sizes, since judging
  // the contents needs the lock that an append takes.
  base[notices::kMsgHdr].resize(187 * 4 + 100);
  base[notices::kMsgToIdx].resize(36 * 2);
  base[notices::kMsgIdx].clear();
  base[notices::kMsgTxt].resize(256 + 7);
  bbs::BaseInfo ahead = bbs::DecodeBaseInfo(base[notices::kMsgInfo]);
  ahead.highMsg = 9;  // msginfo.bbs counting messages the files do not hold
  bbs::EncodeBaseInfo(ahead, base[notices::kMsgInfo]);
  Put(base);
  plat.log.clear();
  Open();
  for (const std::string& e : plat.log)
    EXPECT_TRUE(e.rfind("Open ", 0) == 0 || e.rfind("Size ", 0) == 0) << e;
  Close();
  EXPECT_EQ(Files().files, base.files);
}

TEST_F(MessageBaseTest, UnfinishedEndIsRepairedUnderTheLockBeforeTheAppend) {
  struct Case {
    const char* what;
    std::function<void(BaseImage&)> tear;
    // How many of the two messages are still complete in all record files after the tear. The
    // expected sizes, counts and board totals below are worked out from it.
    std::size_t kept;  // of the two messages
    const char* line;
  };
  // Messages 1 and 2 are on boards 1 and 3, and each case damages only the end of the files. A
  // counted header goes when its index entry is gone, when it is cut short (373 bytes less one
  // whole header leaves 186) or when it is all zeros. The other files' entries for it go too and
  // msginfo.bbs is recounted. Extras that were never counted are simply removed, without a
  // recount.
  const std::vector<Case> cases = {
      {"one more name", [](BaseImage& b) { b[notices::kMsgToIdx].resize(36 * 3); }, 2,
       "removed 1 entry from msgtoidx.bbs."},
      {"half a name", [](BaseImage& b) { b[notices::kMsgToIdx].push_back(0); }, 2,
       "removed 1 byte of an entry from msgtoidx.bbs."},
      {"part of a block", [](BaseImage& b) { b[notices::kMsgTxt].resize(b[notices::kMsgTxt].size() + 10); }, 2,
       "removed 10 bytes of a text block from msgtxt.bbs."},
      {"a header numbered past highMsg, and its name",
       [](BaseImage& b) {
         // Message 3 is added to a copy, and only its text, header and name are carried over. As
         // an append writes the index and msginfo.bbs after those three, this is what is left when
         // it stops between the third and fourth write.
         BaseImage third = b;
         AddMessage(third, {3, 1, "Three\r"});
         b[notices::kMsgTxt] = third[notices::kMsgTxt];
         b[notices::kMsgHdr] = third[notices::kMsgHdr];
         b[notices::kMsgToIdx] = third[notices::kMsgToIdx];
       },
       2, "removed 1 header from msghdr.bbs, 1 entry from msgtoidx.bbs."},
      // What a power cut leaves when msginfo.bbs reached the disk and the index did not.
      {"a counted header without its index entry", [](BaseImage& b) { b[notices::kMsgIdx].resize(3); }, 1,
       "removed 1 header from msghdr.bbs, 1 entry from msgtoidx.bbs; recounted msginfo.bbs from the headers "
       "that stay: 1 message where it counted 2 (message numbers up to 2 stay given)."},
      {"a counted header cut short", [](BaseImage& b) { b[notices::kMsgHdr].resize(187 * 2 - 1); }, 1,
       "removed 186 bytes of a header from msghdr.bbs, 1 entry from msgtoidx.bbs, 1 entry from msgidx.bbs; "
       "recounted msginfo.bbs from the headers that stay: 1 message where it counted 2 (message numbers up to "
       "2 stay given)."},
      {"zeros where the last header should be",
       [](BaseImage& b) { std::fill(b[notices::kMsgHdr].begin() + 187, b[notices::kMsgHdr].end(), 0); }, 1,
       "removed 1 header from msghdr.bbs, 1 entry from msgtoidx.bbs, 1 entry from msgidx.bbs; recounted "
       "msginfo.bbs from the headers that stay: 1 message where it counted 2 (message numbers up to 2 stay "
       "given)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseImage whole;
    AddMessage(whole, {1, 1, "One\r"});
    AddMessage(whole, {2, 3, "Two\r"});
    BaseImage torn = whole;
    c.tear(torn);
    Put(torn);
    plat.errorLines.clear();
    Open();
    Append("Notice\r");
    Close();

    ASSERT_EQ(plat.errorLines.size(), 1u);
    EXPECT_EQ(plat.errorLines[0],
              "Tolvane: Repaired the end of the message base that an unfinished append left: " + std::string(c.line));
    // What all files agree on stays byte for byte (and whole text blocks with it); the
    // notice follows, numbered after highMsg, which is never lowered.
    BaseImage after = Files();
    for (int f : {notices::kMsgHdr, notices::kMsgIdx, notices::kMsgToIdx}) {
      const std::size_t unit = f == notices::kMsgHdr ? 187 : f == notices::kMsgIdx ? 3 : 36;
      EXPECT_TRUE(std::equal(whole[f].begin(), whole[f].begin() + static_cast<std::ptrdiff_t>(c.kept * unit),
                             after[f].begin()))
          << f;
      EXPECT_EQ(after[f].size(), (c.kept + 1) * unit) << f;
    }
    EXPECT_TRUE(std::equal(whole[notices::kMsgTxt].begin(), whole[notices::kMsgTxt].end(),
                           after[notices::kMsgTxt].begin()));
    DecodedBase base = DecodeBase(after);
    ASSERT_EQ(base.messages.size(), c.kept + 1);
    // Number 3 in all cases, also where message 2 was removed: highMsg stays at 2, so a number
    // once given is not handed to a different message.
    EXPECT_EQ(base.messages.back().header.msgNum, 3);
    EXPECT_EQ(base.messages.back().text, "Notice\r");
    // The division drops a partial block, so 10 loose bytes do not move the start. Whole blocks
    // count even when their message was removed: the repair leaves them in place and the notice
    // goes behind them.
    EXPECT_EQ(base.messages.back().header.startBlock, torn[notices::kMsgTxt].size() / 256);
    EXPECT_EQ(base.info.highMsg, 3);
    EXPECT_EQ(base.info.totalActive, c.kept + 1);
    // The notice itself is on board 3, as is message 2, so the counter is 2 when message 2 stays
    // and 1 when it was removed.
    EXPECT_EQ(base.info.activeOnBoard[2], c.kept == 2 ? 2 : 1);
    EXPECT_EQ(testing_support::BaseImageProblem(after), "");
  }
}

TEST_F(MessageBaseTest, DamageFoundUnderTheLockEndsWith13WritingNothing) {
  struct Case {
    const char* what;
    std::function<void(BaseImage&)> damage;
    const char* line;
  };
  // In both cases the files have matching sizes but contradict each other, which cannot be put
  // right by cutting the end off, so the append ends instead. The first writes 1 over the low byte
  // of the number in the last index entry. The second sets the start block of header 2, at offset
  // 8 of that header, from 1 to 0, the block that message 1 uses.
  const std::vector<Case> cases = {
      {"the last index entry names another message",
       [](BaseImage& b) { b[notices::kMsgIdx][b[notices::kMsgIdx].size() - 3] = 1; },
       " msgidx.bbs has the entry of message 1 on board 1 where msghdr.bbs has message 2 on board 1, the last"},
      {"the last text overlaps the one before", [](BaseImage& b) { b[notices::kMsgHdr][187 + 8] = 0; },
       " the text of message 2, the last, shares blocks of msgtxt.bbs with message 1 before it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(BaseImage{});
    Open();
    // A good append comes first, so that the damage is met by a base already in use: a check done
    // only at open or at the first append would not see it.
    Append("First\r");
    // Another writer leaves the base so while the night runs.
    BaseImage base;
    AddMessage(base, {1, 1, "One\r"});
    AddMessage(base, {2, 1, "Two\r"});
    c.damage(base);
    Put(base);
    plat.log.clear();
    platform::Stop stop = Post("Second\r");
    EXPECT_EQ(EndCode(stop), 13);
    EXPECT_EQ(Files().files, base.files);
    // The refusal must give the lock back, or other programs would stay shut out of the base for
    // the rest of the night.
    EXPECT_EQ(plat.log.back(), "UnlockRange C:\\RA\\MSG\\MSGINFO.BBS 406 2");
    ASSERT_TRUE(stop);
    plat.consoleOutput.clear();
    run::WriteReport(plat, run::ReportBodyOf(*stop));
    EXPECT_NE(plat.consoleOutput.find(c.line), std::string::npos) << plat.consoleOutput;
    Close();
  }
}

TEST_F(MessageBaseTest, LockHeldForEverEndsWith14After30SecondsOfRetries) {
  for (bool requestStands : {false, true}) {
    SCOPED_TRACE(requestStands ? "MBUNLOCK.NOW already there" : "no MBUNLOCK.NOW before");
    FakePlatform p;
    bbs::SystemConfig c = config;
    p.Put(kBaseDir + "USERS.BBS", {});
    for (int i = 0; i < notices::kBaseFileCount; ++i)
      p.Put(kBaseDir + std::string(kBaseFileNames[i]), BaseImage{}[i]);
    if (requestStands) p.Put(kBaseDir + "MBUNLOCK.NOW", Bytes("left"));
    notices::MessageBase base(p, p, p, p, c);
    ASSERT_EQ(EndCode(base.Open()), -1);
    auto first = Bytes("First\r");
    ASSERT_EQ(EndCode(base.Append(first, "MARY JONES", "Sam Sysop", "Renewal", 3)), -1);
    bool requestSeen = false;
    // Set only after the first notice is posted, so that one gets the lock. The function sees each
    // log entry and returns the errno to fail that call with, or 0 to let it through. It also
    // notes whether MBUNLOCK.NOW existed during a refused try.
    p.failWhen = [&](const std::string& e) {
      if (e.rfind("TryLock ", 0) != 0) return 0;
      if (p.Exists(kBaseDir + "MBUNLOCK.NOW")) requestSeen = true;
      return EAGAIN;
    };
    // Taken after the first notice, so comparing with it shows both that this notice stays and
    // that the second left no trace.
    const BaseImage before = [&] {
      BaseImage b;
      for (int i = 0; i < notices::kBaseFileCount; ++i) b[i] = p.Data(kBaseDir + std::string(kBaseFileNames[i]));
      return b;
    }();
    auto bytes = Bytes("Hi\r");
    platform::Stop stop = base.Append(bytes, "JOHN SMITH", "Sam Sysop", "Renewal", 3);

    ASSERT_EQ(EndCode(stop), 14);
    int slept = 0;
    // Only the sum of the sleeps is checked, so the wait may be divided differently as long as it
    // comes to 30 seconds.
    for (int ms : p.sleeps) slept += ms;
    EXPECT_EQ(slept, 30000);
    EXPECT_TRUE(requestSeen);
    // Ours is removed; one that stood before is not ours to remove.
    EXPECT_EQ(p.Exists(kBaseDir + "MBUNLOCK.NOW"), requestStands);
    // The notice posted before stays; nothing of the second is written.
    for (int i = 0; i < notices::kBaseFileCount; ++i)
      EXPECT_EQ(p.Data(kBaseDir + std::string(kBaseFileNames[i])), before[i]) << i;
    EXPECT_EQ(DecodeBase(before).info.highMsg, 1);
    EXPECT_EQ(stop->errorLine,
              "C:\\RA\\MSG\\msginfo.bbs stayed locked by another program for 30 seconds");
    p.consoleOutput.clear();
    run::WriteReport(p, run::ReportBodyOf(*stop));
    EXPECT_NE(p.consoleOutput.find("Error; RA Message base is locked!"), std::string::npos) << p.consoleOutput;
    EXPECT_NE(p.consoleOutput.find("Another program kept C:\\RA\\MSG\\msginfo.bbs"), std::string::npos)
        << p.consoleOutput;
  }
}

TEST_F(MessageBaseTest, LockFreedDuringTheWaitIsTakenAndTheRequestRemoved) {
  Open();
  int refusals = 0;
  // The && stops early for other entries, so only lock tries are counted: the first three are
  // refused and the fourth succeeds, with one sleep of 100 ms after each refusal. EACCES has to be
  // treated as a held lock just like the EAGAIN of the test before.
  plat.failWhen = [&](const std::string& e) { return e.rfind("TryLock ", 0) == 0 && ++refusals <= 3 ? EACCES : 0; };
  Append("Hi\r");
  EXPECT_EQ(plat.sleeps, (std::vector<int>{100, 100, 100}));
  // The wait can be interrupted: signals are held only once the lock is taken.
  for (const std::string& e : plat.heldLog) EXPECT_TRUE(e.rfind("TryLock ", 0) != 0 && e.rfind("Sleep ", 0) != 0) << e;
  EXPECT_EQ(plat.signalHolds, 1);
  EXPECT_FALSE(plat.Exists(kBaseDir + "MBUNLOCK.NOW"));
  EXPECT_NE(std::find(plat.log.begin(), plat.log.end(), "CreateExclusive C:\\RA\\MSG\\MBUNLOCK.NOW"), plat.log.end());
  EXPECT_EQ(DecodeBase(Files()).info.highMsg, 1);
}

TEST_F(MessageBaseTest, LockThatFailsOtherwiseIsAnUnexpectedFailure) {
  Open();
  // ENOLCK does not say that somebody else holds the lock, so waiting would not help: the append
  // fails at once with that errno and without a sleep.
  plat.failWhen = [](const std::string& e) { return e.rfind("TryLock ", 0) == 0 ? ENOLCK : 0; };
  EXPECT_EQ(EndCode(Post("Hi\r")), ENOLCK);
  EXPECT_TRUE(plat.sleeps.empty());
  EXPECT_EQ(Files().files, BaseImage{}.files);
}

TEST_F(MessageBaseTest, FullBaseFailsWithEfbigAndWritesNothing) {
  BaseImage numbers;
  AddMessage(numbers, {32767, 1, "Last\r"});
  BaseImage blocks;
  AddMessage(blocks, {1, 1, "One\r"});
  // Only the file size matters for where the next text goes, so zero blocks that no header points
  // to are enough to fill the base.
  blocks[notices::kMsgTxt].resize(65535u * 256u, 0);  // blocks 0..65534 in use
  struct Case {
    const char* what;
    BaseImage base;
    std::size_t bodySize;
    bool fits;
  };
  // The highest message number is 32767 and the highest block 65535. With blocks 0 to 65534 in
  // use, 255 bytes need just block 65535 and fit, while 256 bytes need one more and are refused
  // before anything is written.
  for (const Case& c : {Case{"number 32768", numbers, 20, false},
                        Case{"block 65535 is the last one", blocks, 255, true},
                        Case{"block 65536", blocks, 256, false}}) {
    SCOPED_TRACE(c.what);
    Put(c.base);
    Open();
    platform::Stop stop = Post(Pattern(c.bodySize));
    int code = EndCode(stop);
    std::string err = ErrorLineOf(plat, stop);
    if (c.fits) {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(DecodeBase(Files()).messages.back().header.startBlock, 65535);
    } else {
      EXPECT_EQ(code, EFBIG);
      EXPECT_EQ(Files().files, c.base.files);
      EXPECT_NE(err.find("the message base is full and needs renumbering"), std::string::npos) << err;
    }
    Close();
  }
}

TEST_F(MessageBaseTest, AppendThatRunsOutOfSpaceIsTakenBackOut) {
  BaseImage existing;
  AddMessage(existing, {1, 1, Pattern(300)});
  // A full disk at each of the five writes: each file keeps what it held.
  for (const char* file : {"MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS", "MSGINFO.BBS"}) {
    SCOPED_TRACE(file);
    Put(existing);
    Open();
    const std::string write = "WriteAt " + kBaseDir + file;
    // Fails every write to one file, while writes to the files before it in the order succeed.
    // When MSGINFO.BBS is the one, the other four have already grown and must be cut back to their
    // old sizes, all before the lock is released.
    plat.failWhen = [&](const std::string& e) { return e == write ? ENOSPC : 0; };
    platform::Stop stop = Post(Pattern(600));
    // Reset before the next round because the function holds a reference to write, which lives
    // only as long as this pass of the loop.
    plat.failWhen = nullptr;
    EXPECT_EQ(EndCode(stop), ENOSPC);
    EXPECT_EQ(Files().files, existing.files);
    EXPECT_EQ(plat.log.back(), "UnlockRange C:\\RA\\MSG\\MSGINFO.BBS 406 2");
    std::string err = ErrorLineOf(plat, stop);
    EXPECT_NE(err.find(file), std::string::npos) << err;
    Close();
  }
  // A write cut short is the same.
  Put(existing);
  Open();
  // The 256-byte text block gets only 100 bytes onto the disk. The append has to notice the short
  // count, report it as ENOSPC and remove the part that was written.
  plat.shortWriteLimit = 100;
  EXPECT_EQ(EndCode(Post("Hi\r")), ENOSPC);
  plat.shortWriteLimit.reset();
  EXPECT_EQ(Files().files, existing.files);
}

TEST_F(MessageBaseTest, CloseSyncsAndClosesInItsOrder) {
  Open();
  plat.log.clear();
  Close();
  std::vector<std::string> closes, syncs;
  // All five files are synced even though nothing was posted. The two lists are compared
  // separately, so the test fixes the order within the syncs and within the closes, not how the
  // two are interleaved.
  for (const std::string& e : plat.log) {
    if (e.rfind("Close ", 0) == 0) closes.push_back(e.substr(6 + kBaseDir.size()));
    if (e.rfind("Sync ", 0) == 0) syncs.push_back(e.substr(5 + kBaseDir.size()));
  }
  // Text, headers, to-index, index and msginfo.bbs last, as an append writes them.
  const std::vector<std::string> order{"MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS", "MSGINFO.BBS"};
  EXPECT_EQ(syncs, order);
  EXPECT_EQ(closes, order);
}

// The order is what makes an interrupted append repairable: until msginfo.bbs is written the new
// message is not counted, and what the other files have too much can be cut off their ends.
TEST_F(MessageBaseTest, AnAppendWritesInTheOrderOfTheSyncs) {
  Open();
  plat.log.clear();
  Append("Hi\r");
  std::vector<std::string> writes;
  for (const std::string& e : plat.log)
    if (e.rfind("WriteAt ", 0) == 0) writes.push_back(e.substr(8 + kBaseDir.size()));
  EXPECT_EQ(writes, (std::vector<std::string>{"MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS",
                                              "MSGINFO.BBS"}));
}

}  // namespace
