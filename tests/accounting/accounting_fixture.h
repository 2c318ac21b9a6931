// A run on the in-memory platform, set up as the night's sequence leaves it before the
// accounting stages: BBS in C:\RA\, message base in C:\RA\MSG\, three flags in use.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bbs/bytes.h"
#include "run/night.h"
#include "support/end_code.h"
#include "support/bbs_fixture.h"
#include "support/fake_platform.h"

namespace accounting_test {

inline constexpr const char* kUsersBbs = "C:\\RA\\MSG\\USERS.BBS";
inline constexpr const char* kUsersNew = "C:\\RA\\MSG\\USERS.$$$";
inline constexpr const char* kUsersOld = "C:\\RA\\MSG\\USERS.OLD";
inline constexpr const char* kStateFile = "C:\\RA\\Tolvane.dat";
inline constexpr const char* kLogFile = "C:\\RA\\Tolvane.log";

// Flag A1 enables accounting, A2 is the warning flag, B3 the lower flag.
inline constexpr std::uint8_t kEnabled = 0x01, kWarning = 0x02, kLower = 0x04;

inline accounting::AccountOptions AccountModeOptions() {
  accounting::AccountOptions o;
  o.enabledFlag = {1, kEnabled};
  o.warningFlag = {1, kWarning};
  o.lowerFlag = {2, kLower};
  o.cutoffLevel = 20;
  o.reducedLevel = 5;
  o.warnDays = 10;
  o.screenUpdates = false;
  return o;
}

inline accounting::AccountOptions MailShotOptions() {
  accounting::AccountOptions o = AccountModeOptions();
  o.warningFlag = {};
  o.lowerFlag = {};
  o.mailShot = true;
  o.override = true;
  return o;
}

// The in-memory platform and the plan a night is given once CONFIG.RA is read.
struct FakeRun {
  testing_support::FakePlatform plat;
  run::NightPlan plan;
  FakeRun() {
    plan.bbsDirectory = "C:\\RA\\";
    plan.config.msgBasePath = "C:\\RA\\MSG\\";
    // The system directory, where USERON.BBS would say who is online.
    plan.config.bytesRead = bbs::kConfigImageSize;
    bbs::PutShortString(plan.config.image, bbs::config_ra::kSystemPath, bbs::config_ra::kPathRoom, "C:\\RA\\");
    plan.options = AccountModeOptions();
  }
};

using testing_support::EndCode;

// The night's own stages, from the state file to the finish: the exit code.
inline int RunNight(FakeRun& fake) {
  run::Night night(fake.plat, fake.plan);
  return night.Run();
}

inline std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace accounting_test
