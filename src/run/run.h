// The run-wide records of one night's run, and the ways a run ends. Every stage is
// handed the Run; the platform seam inside it is the only way out to files, clock,
// console, keyboard and speaker.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounting/run_totals.h"
#include "bbs/system_config.h"
#include "bbs/user_record.h"
#include "platform/platform.h"
#include "run/options.h"

namespace output {
struct StatusScreenState;
}

namespace run {

// The five files of the message base, in the order they are opened.
enum MessageFile { kMsgInfo, kMsgToIdx, kMsgIdx, kMsgHdr, kMsgTxt, kMessageFileCount };

struct Run {
  explicit Run(platform::Platform& p) : plat(p) {}

  platform::Platform& plat;
  AccountOptions options;
  bbs::SystemConfig config;
  accounting::RunTotals totals;
  std::string statusText;  // the note of the last notice posted, for the status screen
  // The status screen's figures and box held back until the console next shows them.
  std::shared_ptr<output::StatusScreenState> statusScreen;

  bool cursorHidden = false;
  platform::CursorShape savedCursorShape{};

  std::string bbsDirectory;  // RA with its trailing backslash
  std::string logFileName;   // bbsDirectory + logName

  // Run guard.
  bool stateFileCreated = false;
  platform::DateTime runStamp{};

  // Open files (kNoFile when closed).
  platform::File usersBbs = platform::kNoFile;
  platform::File usersNew = platform::kNoFile;
  platform::File activityLog = platform::kNoFile;
  std::array<platform::File, kMessageFileCount> messageFiles{
      platform::kNoFile, platform::kNoFile, platform::kNoFile, platform::kNoFile,
      platform::kNoFile};

  // Notice templates, loaded once before the pass.
  std::vector<std::uint8_t> warningTemplate, reducedTemplate;

  // The one record buffer of the pass.
  bbs::UserRecord record;
};

// Thrown by every ending; the entry point turns it into the process exit code.
struct RunEnded {
  int code;
};

// Restores a hidden cursor, finishes the console and ends the run with the code.
[[noreturn]] void EndRun(Run& run, int code);

// The unexpected-failure path: one line on standard error naming the error number, its
// meaning, the operation and the host path; the run ends with the error number.
[[noreturn]] void FailUnexpected(Run& run, const platform::Error& error);
// The same for the platform's last error.
[[noreturn]] void FailUnexpected(Run& run);

}  // namespace run
