// How a stage ends the night before its natural end: a value handed back up to the top,
// which writes what the ending shows and returns its exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/platform.h"

namespace platform {

// Groups of report lines; every text begins with a blank.
using ReportBody = std::vector<std::vector<std::string>>;

// The program's endings, by name, each with its exit code in ExitCodeOf; the texts a
// report shows are written in run/ from the name and the facts its owner gives.
enum class EndingName {
  kDone,               // 0: the night (or the version line, the help) ran to its end
  kNoSystemPath,       // 1: RA not set, or empty
  kNoConfig,           // 2: CONFIG.RA not found (or read-only, or too short)
  kNoUsersFile,        // 3: USERS.BBS cannot be opened
  kNoDiskSpace,        // 4: not room enough for the night's files
  kAbort,              // 5: Ctrl-C or Esc in the pass
  kUsage,              // 6: the usage screen
  kRanToday,           // 7: within a day of the last good night
  kBoardNotLocal,      // 8: the /M board is not a local Hudson board
  kNoMessageBase,      // 9: a file of the message base cannot be opened
  kNoBoardFile,        // 10: MESSAGES.RA cannot be opened
  kTemplateTooLong,    // 11: a template over its limit
  kFlagDuplication,    // 12: one flag named twice on the command line
  kBaseDamaged,        // 13: the message base does not add up
  kStateFileLocked,    // 14: another night holds the state file past the wait
  kBaseLocked,         // 14: another program holds the message base past the wait
  kUsersFileMisfit,    // 15: USERS.BBS does not fit the RA version
  kChangedMeanwhile,   // 16: USERS.BBS changed during the night past merging
  kNotRootsAlone,      // 18: root on files another user or group may change
  kGroupNotKept,       // 18: a new USERS.BBS could not keep the old one's group
  kFailure,            // an unexpected failure: its error number
  kSignal,             // 255: an interrupt signal
};

// The exit code of an ending; an unexpected failure ends with its error number instead.
constexpr int ExitCodeOf(EndingName name) {
  switch (name) {
    case EndingName::kDone: return 0;
    case EndingName::kNoSystemPath: return 1;
    case EndingName::kNoConfig: return 2;
    case EndingName::kNoUsersFile: return 3;
    case EndingName::kNoDiskSpace: return 4;
    case EndingName::kAbort: return 5;
    case EndingName::kUsage: return 6;
    case EndingName::kRanToday: return 7;
    case EndingName::kBoardNotLocal: return 8;
    case EndingName::kNoMessageBase: return 9;
    case EndingName::kNoBoardFile: return 10;
    case EndingName::kTemplateTooLong: return 11;
    case EndingName::kFlagDuplication: return 12;
    case EndingName::kBaseDamaged: return 13;
    case EndingName::kStateFileLocked: case EndingName::kBaseLocked: return 14;
    case EndingName::kUsersFileMisfit: return 15;
    case EndingName::kChangedMeanwhile: return 16;
    case EndingName::kNotRootsAlone: case EndingName::kGroupNotKept: return 18;
    case EndingName::kFailure: return 1;
    case EndingName::kSignal: return 255;
  }
  return 1;
}

// What the owner of an ending knows of it, for the report's texts.
struct EndingFacts {
  std::int64_t needed = 0;     // bytes the night needs (4)
  std::int64_t available = 0;  // bytes free there, -1 when unknown (4)
  std::int64_t size = 0;       // bytes of the file (15)
  int seconds = 0;             // the wait that ran out (14)
  std::string generation;      // "RA 1.x" or "RA 2.x" (15)
  std::string file;            // the DOS name of the file held (14)
  std::string problem;         // what is wrong with it (13)
};

struct Ending {
  enum class Kind {
    kReport,   // banner, the groups, the error beep, the closing of what is open
    kUsage,    // the usage screen
    kAbort,    // Ctrl-C or Esc in the pass
    kFailure,  // an unexpected failure: one line on standard error, the error number
  };
  EndingName name = EndingName::kFailure;
  Kind kind = Kind::kFailure;
  int code = 0;
  EndingFacts facts;
  Error error;
  // A line for standard error, naming the host path concerned (empty: none), without
  // the program's prefix; written once the report is shown and its closing done.
  std::string errorLine;

  static Ending Report(EndingName name, std::string errorLine = {}, EndingFacts facts = {}) {
    return Ending{name, Kind::kReport, ExitCodeOf(name), std::move(facts), {}, std::move(errorLine)};
  }
  static Ending Usage(std::string errorLine = {}) {
    return Ending{EndingName::kUsage, Kind::kUsage, ExitCodeOf(EndingName::kUsage), {}, {}, std::move(errorLine)};
  }
  static Ending Abort() { return Ending{EndingName::kAbort, Kind::kAbort, ExitCodeOf(EndingName::kAbort), {}, {}, {}}; }
  static Ending Failure(Error error) {
    int code = ExitCodeOfFailure(error);
    return Ending{EndingName::kFailure, Kind::kFailure, code, {}, std::move(error), {}};
  }
};

// What a stage that can end the night returns: nothing to go on, or the ending.
using Stop = std::optional<Ending>;

// A stage's value, or the ending that stopped it.
template <typename T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Ending ending) : v_(std::move(ending)) {}
  bool Ok() const { return v_.index() == 0; }
  T& Value() { return std::get<0>(v_); }
  Ending& TheEnding() { return std::get<1>(v_); }

 private:
  std::variant<T, Ending> v_;
};

}  // namespace platform
