/*
 * These tests prepare a night, or the notices alone, on a fake platform and check which files get
 * opened, which exit code ends the run and what text reaches the message base. The fixture first
 * lays out a complete set of files, and each test then spoils or replaces some of them before
 * preparing, since preparation is what reads them. The results are read back from the platform's
 * log, open handles, console output and file bytes. The last test skips the night and posts two
 * messages itself, then decodes the base files.
 */
#include "notices/templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "notices/base_image.h"
#include "notices/message_base.h"
#include "run/night.h"
#include "support/end_code.h"
#include "support/bbs_fixture.h"
#include "support/fake_platform.h"

namespace {

using testing_support::EndCode;

using testing_support::BaseImage;
using testing_support::DecodeBase;
using testing_support::FakePlatform;
using testing_support::kBaseFileNames;

// Files are put under upper-case names and looked up in mixed case. FakePlatform::Key brings both
// to one form, so direct access to plat.files has to go through it.
const std::string kRa = "C:\\RA\\";
const std::string kMsg = "C:\\RA\\MSG\\";
const std::string kTxt = "C:\\RA\\TXT\\";

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The night prepared as far as its notices take it, creating nothing (it stops before
// USERS.$$$): -1 when it would go on, else the exit code of its ending, shown and closed
// as the night shows and closes it. The night stays for the test to look at.
int PrepareNight(std::optional<run::Night>& night, FakePlatform& p, const run::NightPlan& plan) {
  // emplace destroys the night of an earlier call first, so a test may prepare several times in a
  // row.
  night.emplace(p, plan);
  platform::Stop stop = night->Prepare(/*dryRun=*/true);
  // A Stop that holds something ends the night. -1 is kept for "goes on", which lets one number
  // express both outcomes.
  return stop ? night->End(stop) : -1;
}

// Holds the platform, the plan and the night that the tests share. Changes to plan or plat must
// come before Prepare(), and the accessors below go through night, so they need a Prepare() first.
class PrepareNoticesTest : public ::testing::Test {
 protected:
  FakePlatform plat;
  run::NightPlan plan;
  std::optional<run::Night> night;

  void SetUp() override {
    plan.bbsDirectory = kRa;
    plan.config.msgBasePath = kMsg;
    plan.config.textFilesPath = kTxt;
    plan.config.sysopName = "Sam Sysop";
    plan.options.boardNo = 2;
    plan.options.screenUpdates = false;
    // One value per board, in records of 128 bytes: boards 1 and 2 are local (0), board 3 is not
    // (1). The plan's board 2 is therefore accepted.
    plat.Put(kRa + "MESSAGES.RA", testing_support::MakeBoards({0, 0, 1}));
    plat.Put(kMsg + "USERS.BBS", {});
    for (int i = 0; i < notices::kBaseFileCount; ++i)
      plat.Put(kMsg + std::string(kBaseFileNames[i]), BaseImage{}[i]);
    // Byte 6 and a letter mark a place to fill in. For JOHN SMITH with credit 10 and security 5, W
    // gives JOHN, L gives 10 and O gives 5, as the posting test shows.
    plat.Put(kTxt + "TOLVANEW.TPL", Bytes("Dear \x06W,\rYour credit is \x06L.\r"));
    // A first line that starts with byte 11 and S supplies the subject and is left out of the
    // message text, together with its line feed.
    plat.Put(kTxt + "TOLVANER.TPL", Bytes("\x0bSYour access\r\nLevel \x06O now.\r"));
    // The literal is split because A is a hex digit: written in one piece, \x06A would be read as
    // a single escape.
    plat.Put(kTxt + "TOLVANEM.TPL", Bytes("News for \x06" "A\r"));
  }

  int Prepare() { return PrepareNight(night, plat, plan); }
  // The board the night goes on with: 0 once notices are off.
  int BoardNo() const { return night->Plan().options.boardNo; }
  const std::vector<std::uint8_t>& Template(notices::Template kind) const {
    return night->Notices()->TemplateBytes(kind);
  }

  bool Opened(std::string_view name) const {
    std::string entry = "Open " + FakePlatform::Key(name);
    return std::find(plat.log.begin(), plat.log.end(), entry) != plat.log.end();
  }
  // True only if every base file has an open handle; a single missing one makes it false.
  bool BaseIsOpen() const {
    for (std::string_view name : kBaseFileNames) {
      std::string key = FakePlatform::Key(kMsg + std::string(name));
      if (std::none_of(plat.open.begin(), plat.open.end(),
                       [&](const auto& handle) { return handle.second.key == key; }))
        return false;
    }
    return true;
  }
};

TEST_F(PrepareNoticesTest, LocalBoardOpensTheBaseAndLoadsBothTemplates) {
  // ASSERT rather than EXPECT, because the checks below read the templates of a night that must
  // have got through its preparation.
  ASSERT_EQ(Prepare(), -1);
  EXPECT_EQ(BoardNo(), 2);
  EXPECT_EQ(Template(notices::Template::kWarning), plat.Data(kTxt + "Tolvanew.tpl"));
  EXPECT_EQ(Template(notices::Template::kReduced), plat.Data(kTxt + "Tolvaner.tpl"));
  EXPECT_TRUE(BaseIsOpen());
  EXPECT_FALSE(Opened(kTxt + "Tolvanem.tpl"));
  // Only the base and the user file stay open.
  EXPECT_EQ(plat.open.size(), 6u);
}

// The board file is checked before the message base is touched, so this ending leaves no handle
// open.
TEST_F(PrepareNoticesTest, MissingBoardFileEndsWith10) {
  plat.files.erase(FakePlatform::Key(kRa + "Messages.ra"));
  EXPECT_EQ(Prepare(), 10);
  EXPECT_NE(plat.consoleOutput.find("Error; Cannot find file MESSAGES.RA"), std::string::npos);
  EXPECT_FALSE(Opened(kMsg + "msginfo.bbs"));
  EXPECT_TRUE(plat.open.empty());
}

TEST_F(PrepareNoticesTest, BoardThatIsNotLocalOrHasNoRecordEndsWith8) {
  struct Case {
    std::uint8_t board;
    std::size_t fileSize;
  };
  // Board 3 with 384 bytes has a whole record that is not local. Board 4 would start at byte 384,
  // where the file ends. In the third case the file is 316 bytes long, so record 3 has only 60 of
  // its 128 bytes and counts as missing although its byte 41 says local.
  for (Case c : {Case{3, 384}, Case{4, 384}, Case{3, 128 * 2 + 60}}) {
    SCOPED_TRACE(testing::Message() << "board " << int(c.board) << " size " << c.fileSize);
    // A fresh platform for each case keeps the log and console text of one case from satisfying
    // the checks of the next. It needs no templates, as the night ends before it would load them.
    FakePlatform p;
    run::NightPlan other;
    other.bbsDirectory = kRa;
    other.config.msgBasePath = kMsg;
    other.options.boardNo = c.board;
    other.options.screenUpdates = false;
    p.Put(kMsg + "USERS.BBS", {});
    auto boards = testing_support::MakeBoards({0, 0, 1});
    boards.resize(c.fileSize);
    boards[128 * 2 + 41] = 0;  // a partial record reads as local where it has the byte
    if (c.fileSize == 384) boards[128 * 2 + 41] = 1;
    p.Put(kRa + "MESSAGES.RA", boards);
    std::optional<run::Night> otherNight;
    EXPECT_EQ(PrepareNight(otherNight, p, other), 8);
    EXPECT_NE(p.consoleOutput.find("Error; Trying to use a Non-Local Message Board!"), std::string::npos);
    // Looks for the name anywhere in an entry, so no kind of logged operation on that file may
    // have happened.
    EXPECT_EQ(std::count_if(p.log.begin(), p.log.end(),
                            [](const std::string& e) { return e.find("MSGINFO") != std::string::npos; }),
              0);
  }
}

TEST_F(PrepareNoticesTest, MissingOrReadOnlyTemplateSwitchesNoticesOff) {
  plat.files.erase(FakePlatform::Key(kTxt + "Tolvanew.tpl"));
  plat.files[FakePlatform::Key(kTxt + "Tolvaner.tpl")].readOnly = true;
  ASSERT_EQ(Prepare(), -1);
  EXPECT_EQ(BoardNo(), 0);
  // The missing first template does not cut the loading short: the second one is still tried.
  EXPECT_TRUE(Opened(kTxt + "Tolvaner.tpl"));
  // The base stays open and untouched.
  EXPECT_TRUE(BaseIsOpen());
  // Notices go off silently; the board number of 0 is the sign of it.
  EXPECT_EQ(plat.consoleOutput, "");
}

TEST_F(PrepareNoticesTest, TemplateLimitIs4096Bytes) {
  plat.Put(kTxt + "Tolvanew.tpl", std::vector<std::uint8_t>(4096, 'a'));
  ASSERT_EQ(Prepare(), -1);
  EXPECT_EQ(Template(notices::Template::kWarning).size(), 4096u);

  // 4096 bytes is the last size accepted, so 4097 tests the edge and 70000 a size far beyond it.
  for (std::size_t size : {4097u, 70000u}) {
    FakePlatform& p = plat;
    p.Put(kTxt + "Tolvaner.tpl", std::vector<std::uint8_t>(size, 'a'));
    // On its own a missing template lets the night go on with board 0. Here the other template's
    // length must still end it with 11.
    p.files.erase(FakePlatform::Key(kTxt + "Tolvanew.tpl"));  // too long wins over missing
    EXPECT_EQ(Prepare(), 11) << size;
    EXPECT_NE(p.consoleOutput.find("Error; Supplied Template File Too Long!"), std::string::npos);
  }
}

TEST_F(PrepareNoticesTest, MailShotLoadsOnlyItsTemplate) {
  plan.options.mailShot = true;
  plat.files.erase(FakePlatform::Key(kTxt + "Tolvanew.tpl"));
  plat.files.erase(FakePlatform::Key(kTxt + "Tolvaner.tpl"));
  ASSERT_EQ(Prepare(), -1);
  EXPECT_EQ(BoardNo(), 2);
  // The mail shot's text takes the place of the warning template, and the reduced one stays empty.
  // The two ordinary templates may be missing, as they are not even opened.
  EXPECT_EQ(Template(notices::Template::kWarning), plat.Data(kTxt + "Tolvanem.tpl"));
  EXPECT_TRUE(Template(notices::Template::kReduced).empty());
  EXPECT_FALSE(Opened(kTxt + "Tolvanew.tpl"));
  EXPECT_FALSE(Opened(kTxt + "Tolvaner.tpl"));
}

TEST_F(PrepareNoticesTest, PostNoticeAddressesTheUserFromTheSysop) {
  // 40 characters, of which the header keeps 35. With 36 letters before the marks, a cut one
  // character too late would show as well.
  plan.config.sysopName = std::string(36, 'S') + "!!!!";
  notices::Notices posting(plat, plat, plat, plat, plan.config, kRa, 2, /*mailShot=*/false);
  ASSERT_EQ(EndCode(posting.Prepare()), -1);
  bbs::UserRecord record;
  record.name = "JOHN SMITH";
  record.credit = 10;
  record.security = 5;
  EXPECT_EQ(EndCode(posting.Post(notices::Template::kWarning, record)), -1);
  EXPECT_EQ(EndCode(posting.Post(notices::Template::kReduced, record)), -1);
  // The base is closed before its files are decoded, because the decoder works on the platform's
  // bytes and not through the notices object.
  EXPECT_EQ(EndCode(posting.Base().Close()), -1);

  BaseImage files;
  for (int i = 0; i < notices::kBaseFileCount; ++i) files[i] = plat.Data(kMsg + std::string(kBaseFileNames[i]));
  auto base = DecodeBase(files);
  ASSERT_EQ(base.messages.size(), 2u);
  const auto& warning = base.messages[0];
  EXPECT_EQ(warning.header.whoTo, "JOHN SMITH");
  EXPECT_EQ(warning.header.whoFrom, std::string(35, 'S'));
  // The warning template has no subject line of its own, so this fixed subject is used.
  EXPECT_EQ(warning.header.subject, "Re: Subscription Renewal");
  EXPECT_EQ(warning.header.board, 2);
  // The template's own last \r is followed by two more and then the closing line.
  EXPECT_EQ(warning.text, "Dear JOHN,\rYour credit is 10.\r\r\r--- Tolvane v1.1 \r");
  const auto& reduced = base.messages[1];
  EXPECT_EQ(reduced.header.subject, "Your access");
  EXPECT_EQ(reduced.text, "Level 5 now.\r\r\r--- Tolvane v1.1 \r");
  // Boards count from 1 and this array from 0, so board 2 is entry 1, with both messages counted.
  EXPECT_EQ(base.info.activeOnBoard[1], 2);
}

}  // namespace
