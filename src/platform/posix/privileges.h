// Who a night started as root becomes, and whether the files it would open as root are
// root's alone. The decisions are pure over look-up callbacks, so they can be tested
// without root; Become makes the change.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// What the host says of an entry: its owner, group and st_mode bits, and the named
// users and groups its access ACL lets write it (where one is set; the mode's group
// bits are then the ACL's mask).
struct EntryFacts {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint32_t mode = 0;
  std::vector<std::uint32_t> aclUsers = {}, aclGroups = {};
};

// The named users and groups that a system.posix_acl_access value lets write, into
// `facts`; a value that does not parse names nobody.
void AddAclWriters(std::span<const std::uint8_t> acl, EntryFacts& facts);
// The facts of a path (links followed); nullopt when there is no such entry.
using StatPath = std::function<std::optional<EntryFacts>(const std::string& path)>;

// A user's passwd entry: its name and primary group.
struct Account {
  std::string name;
  std::uint32_t gid = 0;
};
using LookUpUser = std::function<std::optional<Account>(std::uint32_t uid)>;
using LookUpGroup = std::function<std::optional<std::string>(std::uint32_t gid)>;

// The identity to take: a user with a passwd entry takes its groups, a bare uid the
// directory's group alone.
struct Identity {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::optional<std::string> userName;  // set: initgroups(userName, gid)
  bool operator==(const Identity&) const = default;
};

// Whom root becomes for a system directory: its owner when that is not root; nullopt
// when root stays root (a root directory, or none to look at).
std::optional<Identity> OwnerIdentity(const std::optional<EntryFacts>& systemDirectory, const LookUpUser& users);

// "user bbs", or "uid 4242" without a passwd entry.
std::string UserText(std::uint32_t uid, const LookUpUser& users);
// "group dosemu", or "gid 4243" without a group entry.
std::string GroupText(std::uint32_t gid, const LookUpGroup& groups);

// For a process that stays root: "" when each of the absolute host paths that exists is
// root's and writable by no other user or group, and so is every directory above it
// (a sticky one may be writable: nobody but root renames root's entries in it); else
// the first that is not, who may change it, and as whom to run instead.
std::string RootOnlyProblem(const std::vector<std::string>& paths, const StatPath& stat, const LookUpUser& users,
                            const LookUpGroup& groups);

// The host's own look-ups: stat(2), the passwd and the group database.
std::optional<EntryFacts> StatHost(const std::string& path);
std::optional<Account> HostUser(std::uint32_t uid);
std::optional<std::string> HostGroup(std::uint32_t gid);

// Takes the identity for good (groups, then group, then user) and checks that root
// cannot be taken back; false with errno set when any step fails.
bool Become(const Identity& identity);

}  // namespace platform
