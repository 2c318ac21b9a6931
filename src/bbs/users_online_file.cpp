#include "bbs/users_online_file.h"

#include <cstring>
#include <vector>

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
  return std::string(std::strerror(error.code)) + " (" + error.path + ")";
}

}  // namespace

UsersOnline ReadUsersOnline(platform::Files& fs, const SystemConfig& config) {
  SystemPath system = SystemPathOf(config);
  if (!system.known) return NotKnown(system.problem);
  std::string why = fs.UnreachableDirectory(system.path);
  if (!why.empty())
    return NotKnown("the system path " + system.path + " in CONFIG.RA cannot be reached: " + why);

  const std::string dosName = system.path + "USERON.BBS";
  platform::File file = fs.OpenForReading(dosName);
  if (file == platform::kNoFile) {
    if (fs.LastError().Is(platform::ErrorKind::kNotFound)) return UsersOnline{};
    return NotKnown("USERON.BBS cannot be read: " + Reason(fs.LastError()));
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[8192];
  for (;;) {
    long n = fs.Read(file, buffer);
    if (n < 0) {
      std::string reason = Reason(fs.LastError());
      fs.Close(file);
      return NotKnown("USERON.BBS cannot be read: " + reason);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  fs.Close(file);
  UsersOnline online = DecodeUsersOnline(bytes);
  if (!online.known) online.problem = "USERON.BBS (" + fs.HostPath(dosName) + "): " + online.problem;
  return online;
}

}  // namespace bbs
