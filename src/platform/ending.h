// How a stage ends the night before its natural end: a value handed back up to the top,
// which writes what the ending shows and returns its exit code.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/platform.h"

namespace platform {

// Groups of report lines; every text begins with a blank.
using ReportBody = std::vector<std::vector<std::string>>;

struct Ending {
  enum class Kind {
    kReport,   // banner, the groups, the error beep, the closing of what is open
    kUsage,    // the usage screen, exit code 6
    kAbort,    // Ctrl-C or Esc in the pass, exit code 5
    kFailure,  // an unexpected failure: one line on standard error, the error number
  };
  Kind kind = Kind::kFailure;
  int code = 0;
  ReportBody body;
  Error error;
  // A report's line for standard error, naming the host path concerned (empty: none);
  // written once the report is shown and its closing done.
  std::string errorLine;

  static Ending Report(int code, ReportBody body, std::string errorLine = {}) {
    return Ending{Kind::kReport, code, std::move(body), {}, std::move(errorLine)};
  }
  static Ending Usage() { return Ending{Kind::kUsage, 6, {}, {}, {}}; }
  static Ending Abort() { return Ending{Kind::kAbort, 5, {}, {}, {}}; }
  static Ending Failure(Error error) {
    int code = ExitCodeOf(error);
    return Ending{Kind::kFailure, code, {}, std::move(error), {}};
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
