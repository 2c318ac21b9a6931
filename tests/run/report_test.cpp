#include "run/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "run/night.h"
#include "support/bbs_fixture.h"
#include "support/end_code.h"
#include "support/fake_platform.h"

namespace {

using testing_support::FakePlatform;

const std::string kMarker = "\xE2\x96\xA0";  // code page 437 254 as UTF-8
const std::string kBanner = "\n" + kMarker + " Tolvane subscription accounting v1.1 \n\n";

TEST(Report, BannerGroupsBeepAndExitCode) {
  FakePlatform fake;
  run::Night night(fake, run::NightPlan{});
  int code = night.End(platform::Ending::Report(platform::EndingName::kStateFileLocked));
  EXPECT_EQ(code, 14);
  EXPECT_EQ(fake.consoleOutput, kBanner + kMarker + " Error; Tolvane.dat is locked by another program!\n\n" +
                                    kMarker + " Another Tolvane run still holds it after 30 seconds:\n" + kMarker +
                                    " only one may run at a time.\n\n");
  ASSERT_EQ(fake.sounds.size(), 1u);
  ASSERT_EQ(fake.sounds[0].size(), 2u);
  EXPECT_EQ(fake.sounds[0][0].hertz, 2000);
  EXPECT_EQ(fake.sounds[0][0].milliseconds, 80);
  EXPECT_EQ(fake.sounds[0][1].hertz, 600);
  EXPECT_EQ(fake.sounds[0][1].milliseconds, 150);
}

// A night prepared as far as the message base, which has only three of its five files:
// USERS.BBS and those three are open, and the preparation ended with the report for 9.
struct OpenFiles {
  FakePlatform fake;
  std::optional<run::Night> night;
  platform::Stop baseReport;
  OpenFiles() {
    for (const char* name : {"M\\USERS.BBS", "M\\MSGINFO.BBS", "M\\MSGTOIDX.BBS", "M\\MSGIDX.BBS"})
      fake.Put(name, {1, 2, 3});
    fake.Put("MESSAGES.RA", testing_support::MakeBoards({0}));
    run::NightPlan plan;
    plan.config.msgBasePath = "M\\";
    plan.options.boardNo = 1;
    plan.options.screenUpdates = false;
    night.emplace(fake, plan);
    baseReport = night->Prepare();
    fake.log.clear();
  }
  // The closing a report does.
  int Report(platform::EndingName name) { return night->End(platform::Ending::Report(name)); }
};

TEST(Report, ClosesWhatIsOpenWhicheverTheReport) {
  {
    // A report before anything is open closes nothing.
    FakePlatform fake;
    run::Night night(fake, run::NightPlan{});
    EXPECT_EQ(night.End(platform::Ending::Report(platform::EndingName::kFlagDuplication)), 12);
    EXPECT_TRUE(fake.open.empty());
    EXPECT_TRUE(fake.log.empty());
  }
  {
    OpenFiles t;
    ASSERT_EQ(t.fake.open.size(), 5u);  // the state file too, held to the end
    EXPECT_EQ(t.Report(platform::EndingName::kRanToday), 7);
    // USERS.BBS and the base's files that are open; the state file this night made goes last.
    EXPECT_EQ(t.fake.log, (std::vector<std::string>{"Close M\\USERS.BBS", "Close M\\MSGINFO.BBS",
                                                    "Close M\\MSGTOIDX.BBS", "Close M\\MSGIDX.BBS",
                                                    "Delete TOLVANE.DAT"}));
    EXPECT_TRUE(t.fake.NothingOpenBut("Tolvane.dat"));
  }
  {
    OpenFiles t;
    ASSERT_EQ(testing_support::EndCode(t.baseReport), 9);
    EXPECT_EQ(t.night->End(t.baseReport), 9);
    // The line naming the missing file follows the closing.
    EXPECT_EQ(t.fake.log, (std::vector<std::string>{"Close M\\USERS.BBS", "Close M\\MSGINFO.BBS",
                                                    "Close M\\MSGTOIDX.BBS", "Close M\\MSGIDX.BBS",
                                                    "WriteErrorLine Tolvane: M\\msghdr.bbs does not exist",
                                                    "Delete TOLVANE.DAT"}));
    EXPECT_TRUE(t.fake.NothingOpenBut("Tolvane.dat"));
  }
}

TEST(Report, AFailedCloseEndsWithItsErrorNumber) {
  OpenFiles t;
  t.fake.failWhen = [](const std::string& entry) { return entry == "Close M\\MSGTOIDX.BBS" ? EIO : 0; };
  EXPECT_EQ(t.night->End(t.baseReport), EIO);
}

// A BBS with a small USERS.BBS, for nights whose pass shows the status screen.
struct ScreenNight {
  FakePlatform fake;
  std::optional<run::Night> night;
  ScreenNight() {
    testing_support::UserFields user;
    user.credit = 30;
    fake.Put("M\\USERS.BBS", testing_support::MakeUserFile({user, user}));
    run::NightPlan plan;
    plan.config.msgBasePath = "M\\";
    plan.options.enabledFlag = {1, 0x01};
    plan.options.warningFlag = {1, 0x02};
    plan.options.lowerFlag = {2, 0x04};
    plan.options.screenUpdates = true;
    night.emplace(fake, plan);
  }
  platform::Console& Console() { return fake.TheConsole(); }
};

TEST(Report, EveryEndingShowsAHiddenCursorAgain) {
  ScreenNight t;
  platform::Console& console = t.Console();
  console.SetCursorShape({6, 7});
  t.fake.keys = {27};  // the pass stops at its first record, the cursor still hidden
  ASSERT_FALSE(t.night->Prepare());
  ASSERT_TRUE(t.night->Pass());
  EXPECT_EQ(console.GetCursorShape(), (platform::CursorShape{32, 7}));
  EXPECT_EQ(t.night->End(platform::Ending::Report(platform::EndingName::kRanToday)), 7);
  EXPECT_EQ(console.GetCursorShape(), (platform::CursorShape{6, 7}));
}

TEST(Report, EndRunLeavesAVisibleCursorAlone) {
  ScreenNight t;
  t.Console().SetCursorShape({6, 7});
  ASSERT_FALSE(t.night->Prepare());
  ASSERT_FALSE(t.night->Pass());
  t.Console().SetCursorShape({1, 2});  // the shape kept by the screen is stale now
  ASSERT_FALSE(t.night->Finish());
  EXPECT_EQ(t.night->End(std::nullopt), 0);
  EXPECT_EQ(t.Console().GetCursorShape(), (platform::CursorShape{1, 2}));
}

TEST(Report, RestoreCursorAtTheEndOfThePass) {
  ScreenNight t;
  t.Console().SetCursorShape({0, 13});
  ASSERT_FALSE(t.night->Prepare());
  ASSERT_FALSE(t.night->Pass());
  EXPECT_EQ(t.Console().GetCursorShape(), (platform::CursorShape{0, 13}));
}

// The error line names a host path built from CONFIG.RA's directories: none of its
// bytes may act on the operator's terminal, and the message stays one line.
TEST(Report, TheErrorLineShowsNoControlByteFromAPath) {
  FakePlatform fake;
  const std::string path = "/srv/\x1B[2J\nmsg\x7F\xC2\x9B" "31m\xC3\xA9/USERS.BBS";
  int code = run::ReportFailure(fake, platform::Error{EIO, "reading", path});
  EXPECT_EQ(code, EIO);
  EXPECT_EQ(fake.errorLines,
            std::vector<std::string>{"Tolvane: error 5 (Input/output error) reading /srv/?[2J?msg??31m\xC3\xA9/USERS.BBS"});
}

}  // namespace
