// The exit code a stage ended the run with.
#pragma once

#include <functional>

#include "run/run.h"

namespace testing_support {

// Runs `stage` and returns the code it ended the run with, or -1 when it returned.
inline int EndCode(const std::function<void()>& stage) {
  try {
    stage();
  } catch (const run::RunEnded& ended) {
    return ended.code;
  }
  return -1;
}

}  // namespace testing_support
