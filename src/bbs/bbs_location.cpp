// Where the BBS lives: the system directory from RA, the files named in it, and one
// read of CONFIG.RA. CONFIG.RA is never written.
#include "bbs/bbs_location.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "bbs/system_config.h"
#include "run/report.h"

namespace bbs {
namespace {

constexpr std::size_t kDirectoryRoom = 79;

[[noreturn]] void ReportNoSystemPath(run::Run& run) {
  run::ReportAndExit(run, 1,
                     {{" Error; Could not find system path!", " Environment variable RA not set."},
                      {" i.e. SET RA=C:\\RA"}},
                     run::Closing::kNothing);
}

[[noreturn]] void ReportNoConfig(run::Run& run) {
  run::ReportAndExit(run, 2,
                     {{" Error; Could not find system directory!"},
                      {" Environment Variable RA set incorectly,",
                       " or could not find CONFIG.RA in RA directory."},
                      {" i.e. SET RA=C:\\RA"}},
                     run::Closing::kNothing);
}

// RA as given, within 79 characters and ending in a backslash when there is room for one.
std::string SystemDirectory(std::string ra) {
  if (ra.size() > kDirectoryRoom) ra.resize(kDirectoryRoom);
  if (!ra.empty() && ra.back() != '\\' && ra.size() < kDirectoryRoom) ra.push_back('\\');
  return ra;
}

}  // namespace

void LoadSystemConfig(run::Run& run) {
  std::optional<std::string> ra = run.plat.GetEnv("RA");
  run.bbsDirectory = SystemDirectory(ra.value_or(""));
  if (run.bbsDirectory.empty()) ReportNoSystemPath(run);
  run.logFileName = run.bbsDirectory + run.options.logName;

  // Asked for reading and writing like every open: a read-only CONFIG.RA counts as missing.
  platform::File file = run.plat.Open(run.bbsDirectory + "CONFIG.RA");
  if (file == platform::kNoFile) ReportNoConfig(run);
  std::array<std::uint8_t, kConfigImageSize> bytes{};
  long got = run.plat.Read(file, bytes);
  if (got < 0) run::FailUnexpected(run);
  if (!run.plat.Close(file)) run::FailUnexpected(run);
  run.config = DecodeSystemConfig(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(got)));
}

}  // namespace bbs
