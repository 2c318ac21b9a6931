// The real files of another BBS package beside the repository (../shared/data/
// real-bbs-files, or the directory TOLVANE_REAL_BBS_FILES names), for interoperability
// tests. A test reads a copy made in a scratch directory and skips where they are absent.
#pragma once

#include <optional>
#include <string>

#include "support/bbs_fixture.h"

namespace testing_support {

// Why a test that needs the real files is skipped.
inline constexpr const char* kNoRealFiles =
    "the real BBS files (../shared/data/real-bbs-files) are not here";

// The bytes of a copy of the named real file, or nothing when it is absent.
std::optional<Bytes> RealBbsFile(const std::string& name);

}  // namespace testing_support
