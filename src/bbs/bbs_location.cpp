// Where the BBS lives: the system directory from RA, the files named in it, and one
// read of CONFIG.RA. CONFIG.RA is never written.
#include "bbs/bbs_location.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "bbs/system_config.h"
#include "platform/host_text.h"
#include "platform/open_file.h"

namespace bbs {
namespace {

constexpr std::size_t kDirectoryRoom = 79;
// The end of the message base directory, the later of the two a night uses.
constexpr std::size_t kConfigPathsEnd = config_ra::kMsgBasePath + config_ra::kPathRoom + 1;
static_assert(kConfigPathsEnd == 1056);

platform::Ending NoSystemPath(bool set) {
  return platform::Ending::Report(platform::EndingName::kNoSystemPath, set ? "RA is set but empty" : "RA is not set");
}

platform::Ending NoConfig() {
  return platform::Ending::Report(platform::EndingName::kNoConfig);
}

// Run as root on files that another user or group may change: root would go wherever
// their links and directories lead.
platform::Ending NotRootsAlone(const std::string& problem) {
  return platform::Ending::Report(platform::EndingName::kNotRootsAlone, problem);
}

// The directory a name built on the text lands in ("C:\RA\MSG" puts files in C:\RA\).
std::string DirectoryOfNamesOn(const std::string& text) {
  std::size_t cut = text.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

// RA as given, within 79 characters and ending in a backslash when there is room for one.
std::string SystemDirectory(std::string ra) {
  if (ra.size() > kDirectoryRoom) ra.resize(kDirectoryRoom);
  if (!ra.empty() && ra.back() != '\\' && ra.size() < kDirectoryRoom) ra.push_back('\\');
  return ra;
}

}  // namespace

platform::Result<BbsLocation> LoadSystemConfig(platform::Files& fs, platform::Environment& env) {
  BbsLocation location;
  std::optional<std::string> ra = env.GetEnv("RA");
  location.bbsDirectory = SystemDirectory(ra.value_or(""));
  if (location.bbsDirectory.empty()) return NoSystemPath(ra.has_value());

  // Run as root, the night becomes the BBS's owner before it opens anything of the BBS.
  if (platform::Stop stop = platform::Checked(fs, fs.RunAsOwnerOf(location.bbsDirectory))) return *stop;

  // Asked for reading and writing like every open: a read-only CONFIG.RA counts as missing.
  platform::Result<platform::OpenFile> opened = platform::OpenForUpdate(fs, location.bbsDirectory + "CONFIG.RA");
  if (!opened.Ok()) {
    platform::Ending ending = NoConfig();
    ending.errorLine = "RA is " + *ra + "; " +
                       platform::NotOpenedText(fs, opened.TheEnding().error, location.bbsDirectory + "CONFIG.RA");
    return ending;
  }
  // The generation is told by the size (6331 bytes or more is RA 2.x), so the read goes
  // that far; only the first kConfigImageSize bytes are kept.
  std::array<std::uint8_t, kRa2ConfigSize> bytes{};
  platform::Result<std::size_t> read = opened.Value().Read(bytes);
  if (!read.Ok()) return read.TheEnding();
  const std::size_t got = read.Value();
  if (platform::Stop stop = opened.Value().Close()) return *stop;
  // A file cut short before the two directories a night uses would give paths made of
  // whatever lies past its end: refused, as a CONFIG.RA that cannot be used.
  if (got < kConfigPathsEnd) {
    platform::Ending ending = NoConfig();
    ending.errorLine = fs.HostPath(location.bbsDirectory + "CONFIG.RA") + " is " +
                       std::to_string(got) + " bytes; it must hold at least 1,056 bytes, to the end of the " +
                       "message base directory";
    return ending;
  }
  location.config = DecodeSystemConfig(std::span<const std::uint8_t>(bytes.data(), got));
  // Still root: only on files nobody else can change, USERON.BBS's directory among them.
  const SystemPath system = SystemPathOf(location.config);
  const std::string names[] = {location.bbsDirectory, location.bbsDirectory + "CONFIG.RA",
                               DirectoryOfNamesOn(location.config.msgBasePath),
                               DirectoryOfNamesOn(location.config.textFilesPath),
                               system.known ? DirectoryOfNamesOn(system.path) : location.bbsDirectory};
  if (std::string problem = fs.RootOnlyProblem(names); !problem.empty()) return NotRootsAlone(problem);
  return location;
}

}  // namespace bbs
