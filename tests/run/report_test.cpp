#include "run/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "support/end_code.h"
#include "support/fake_platform.h"

namespace {

using testing_support::FakePlatform;

const std::string kMarker = "\xE2\x96\xA0";  // code page 437 254 as UTF-8
const std::string kBanner = "\n" + kMarker + " Tolvane subscription accounting v1.1 \n\n";

using testing_support::EndCode;

TEST(Report, BannerGroupsBeepAndExitCode) {
  FakePlatform fake;
  run::Run night(fake);
  int code = EndCode([&] {
    run::ReportAndExit(night, 10, {{" Error; first"}, {" second a", " second b"}},
                       run::Closing::kNothing);
  });
  EXPECT_EQ(code, 10);
  EXPECT_EQ(fake.consoleOutput, kBanner + kMarker + " Error; first\n\n" + kMarker + " second a\n" +
                                    kMarker + " second b\n\n");
  ASSERT_EQ(fake.sounds.size(), 1u);
  ASSERT_EQ(fake.sounds[0].size(), 2u);
  EXPECT_EQ(fake.sounds[0][0].hertz, 2000);
  EXPECT_EQ(fake.sounds[0][0].milliseconds, 80);
  EXPECT_EQ(fake.sounds[0][1].hertz, 600);
  EXPECT_EQ(fake.sounds[0][1].milliseconds, 150);
}

// A run with USERS.BBS and three of the five message base files open.
struct OpenFiles {
  FakePlatform fake;
  run::Run night{fake};
  OpenFiles() {
    for (const char* name : {"M\\USERS.BBS", "M\\MSGINFO.BBS", "M\\MSGTOIDX.BBS", "M\\MSGIDX.BBS"})
      fake.Put(name, {1, 2, 3});
    night.usersBbs = fake.Open("M\\USERS.BBS");
    night.messageFiles[run::kMsgInfo] = fake.Open("M\\MSGINFO.BBS");
    night.messageFiles[run::kMsgToIdx] = fake.Open("M\\MSGTOIDX.BBS");
    night.messageFiles[run::kMsgIdx] = fake.Open("M\\MSGIDX.BBS");
    fake.log.clear();
  }
  int Report(run::Closing closing) {
    return EndCode([&] { run::ReportAndExit(night, 9, {{" x"}}, closing); });
  }
};

TEST(Report, ClosesWhatTheClosingNames) {
  {
    OpenFiles t;
    EXPECT_EQ(t.Report(run::Closing::kNothing), 9);
    EXPECT_EQ(t.fake.open.size(), 4u);
  }
  {
    OpenFiles t;
    EXPECT_EQ(t.Report(run::Closing::kUserFile), 9);
    EXPECT_EQ(t.fake.log, std::vector<std::string>{"Close M\\USERS.BBS"});
    EXPECT_EQ(t.night.usersBbs, platform::kNoFile);
    EXPECT_EQ(t.fake.open.size(), 3u);
  }
  {
    OpenFiles t;
    EXPECT_EQ(t.Report(run::Closing::kUserFileAndMessageBase), 9);
    EXPECT_EQ(t.fake.log, (std::vector<std::string>{"Close M\\USERS.BBS", "Close M\\MSGINFO.BBS",
                                                    "Close M\\MSGTOIDX.BBS", "Close M\\MSGIDX.BBS"}));
    EXPECT_TRUE(t.fake.open.empty());
    for (platform::File f : t.night.messageFiles) EXPECT_EQ(f, platform::kNoFile);
  }
}

TEST(Report, AFailedCloseEndsWithItsErrorNumber) {
  OpenFiles t;
  t.fake.failWhen = [](const std::string& entry) { return entry == "Close M\\MSGTOIDX.BBS" ? EIO : 0; };
  EXPECT_EQ(t.Report(run::Closing::kUserFileAndMessageBase), EIO);
}

TEST(Report, EveryEndingShowsAHiddenCursorAgain) {
  FakePlatform fake;
  run::Run night(fake);
  platform::Console& console = fake.TheConsole();
  console.SetCursorShape({6, 7});
  run::HideCursor(night);
  EXPECT_TRUE(night.cursorHidden);
  EXPECT_EQ(console.GetCursorShape(), (platform::CursorShape{32, 7}));
  EXPECT_EQ(EndCode([&] { run::ReportAndExit(night, 7, {{" y"}}, run::Closing::kNothing); }), 7);
  EXPECT_FALSE(night.cursorHidden);
  EXPECT_EQ(console.GetCursorShape(), (platform::CursorShape{6, 7}));
}

TEST(Report, EndRunLeavesAVisibleCursorAlone) {
  FakePlatform fake;
  run::Run night(fake);
  fake.TheConsole().SetCursorShape({1, 2});
  night.savedCursorShape = {6, 7};
  EXPECT_EQ(EndCode([&] { run::EndRun(night, 0); }), 0);
  EXPECT_EQ(fake.TheConsole().GetCursorShape(), (platform::CursorShape{1, 2}));
}

TEST(Report, RestoreCursorAtTheEndOfThePass) {
  FakePlatform fake;
  run::Run night(fake);
  fake.TheConsole().SetCursorShape({0, 13});
  run::HideCursor(night);
  run::RestoreCursor(night);
  EXPECT_FALSE(night.cursorHidden);
  EXPECT_EQ(fake.TheConsole().GetCursorShape(), (platform::CursorShape{0, 13}));
}

// The error line names a host path built from CONFIG.RA's directories: none of its
// bytes may act on the operator's terminal, and the message stays one line.
TEST(Report, TheErrorLineShowsNoControlByteFromAPath) {
  FakePlatform fake;
  run::Run night(fake);
  const std::string path = "/srv/\x1B[2J\nmsg\x7F\xC2\x9B" "31m\xC3\xA9/USERS.BBS";
  ::testing::internal::CaptureStderr();
  int code = EndCode([&] { run::FailUnexpected(night, platform::Error{EIO, "reading", path}); });
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, EIO);
  EXPECT_EQ(err, "Tolvane: error 5 (Input/output error) reading /srv/?[2J?msg??31m\xC3\xA9/USERS.BBS\n");
}

}  // namespace
