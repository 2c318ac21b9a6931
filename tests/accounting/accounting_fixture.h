// A run on the in-memory platform, set up as the night's sequence leaves it before the
// accounting stages: BBS in C:\RA\, message base in C:\RA\MSG\, three flags in use.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "accounting/run_guard.h"
#include "accounting/user_file_swap.h"
#include "accounting/user_pass.h"
#include "output/activity_log.h"
#include "run/run.h"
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

inline run::AccountOptions AccountModeOptions() {
  run::AccountOptions o;
  o.enabledFlag = {1, kEnabled};
  o.warningFlag = {1, kWarning};
  o.lowerFlag = {2, kLower};
  o.cutoffLevel = 20;
  o.reducedLevel = 5;
  o.warnDays = 10;
  o.screenUpdates = false;
  return o;
}

inline run::AccountOptions MailShotOptions() {
  run::AccountOptions o = AccountModeOptions();
  o.warningFlag = {};
  o.lowerFlag = {};
  o.mailShot = true;
  o.override = true;
  return o;
}

struct FakeRun {
  testing_support::FakePlatform plat;
  run::Run run{plat};
  FakeRun() {
    run.bbsDirectory = "C:\\RA\\";
    run.logFileName = kLogFile;
    run.config.msgBasePath = "C:\\RA\\MSG\\";
    run.options = AccountModeOptions();
  }
};

using testing_support::EndCode;

// The night's accounting stages in their order, from the state file to the finish.
inline int RunNight(run::Run& run) {
  return EndCode([&run] {
    accounting::ReadRunStamp(run);
    accounting::OpenUserFile(run);
    accounting::CheckDiskSpace(run);
    if (!run.options.override) accounting::CheckRunGuard(run);
    accounting::CreateNewUserFile(run);
    output::OpenActivityLog(run);
    accounting::RunUserPass(run);
    accounting::FinishRun(run);
  });
}

inline std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace accounting_test
