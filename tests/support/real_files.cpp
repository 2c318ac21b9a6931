/*
 * Looks for the named file in the directory the environment gives, or else beside the source tree,
 * and returns the bytes of a scratch copy; an absent file or failed copy gives nothing.
 */
#include "support/real_files.h"

#include <cstdlib>
#include <filesystem>

namespace testing_support {

namespace fs = std::filesystem;

std::optional<Bytes> RealBbsFile(const std::string& name) {
  const char* chosen = std::getenv("TOLVANE_REAL_BBS_FILES");
  fs::path dir = chosen && *chosen ? fs::path(chosen)
                                   : fs::path(TOLVANE_SOURCE_DIR) / ".." / "shared" / "data" / "real-bbs-files";
  std::error_code ec;
  if (!fs::is_regular_file(dir / name, ec)) return std::nullopt;
  TempDir scratch;
  fs::copy_file(dir / name, scratch.path() / name, ec);
  if (ec) return std::nullopt;
  return ReadFile(scratch.path() / name);
}

}  // namespace testing_support
