/*
 * Takes the system path from the configuration, reads USERON.BBS there whole and decodes it,
 * turning a failure at any step but a missing file into a worded problem.
 */
#include "bbs/users_online_file.h"

#include <vector>

#include "platform/host_text.h"
#include "platform/open_file.h"
namespace bbs {
namespace {

UsersOnline NotKnown(std::string problem) {
  UsersOnline online;
  online.known = false;
  online.problem = std::move(problem);
  return online;
}

std::string Reason(const platform::Error& error) {
  if (error.Is(platform::ErrorKind::kNotRegular)) return platform::NotRegularText(error);
  return platform::ErrorReasonText(error) + " (" + error.path + ")";
}

}  // namespace

UsersOnline ReadUsersOnline(platform::Files& fs, const SystemConfig& config) {
  SystemPath system = SystemPathOf(config);
  if (!system.known) return NotKnown(system.problem);
  // Checked before the open, since a directory that cannot be reached could otherwise show up as a
  // file not found and be taken for nobody online. An empty answer means it can be reached.
  std::string why = fs.UnreachableDirectory(system.path);
  if (!why.empty())
    return NotKnown("the system path " + system.path + " in CONFIG.RA cannot be reached: " + why);

  const std::string dosName = system.path + "USERON.BBS";
  platform::Result<platform::OpenFile> opened = platform::OpenToRead(fs, dosName);
  if (!opened.Ok()) {
    const platform::Error& error = opened.TheEnding().error;
    // A default UsersOnline is known and has no callers.
    if (error.Is(platform::ErrorKind::kNotFound)) return UsersOnline{};
    return NotKnown("USERON.BBS cannot be read: " + Reason(error));
  }
  platform::Result<std::vector<std::uint8_t>> bytes = platform::ReadToEnd(opened.Value());
  if (!bytes.Ok()) {
    std::string reason = Reason(bytes.TheEnding().error);
    opened.Value().Close();
    return NotKnown("USERON.BBS cannot be read: " + reason);
  }
  opened.Value().Close();
  UsersOnline online = DecodeUsersOnline(bytes.Value());
  // The decoder sees only bytes, so the file's path is put in front of its problem here.
  if (!online.known) online.problem = "USERON.BBS (" + fs.HostPath(dosName) + "): " + online.problem;
  return online;
}

}  // namespace bbs
