#include "platform/posix/privileges.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr const char* kRunAsOwner = "(the cron line's user field, systemd's User=)";

// The directories above an absolute path, nearest first ("/a/b" gives "/a", "/").
std::vector<std::string> DirectoriesAbove(std::string path) {
  std::vector<std::string> above;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  while (path.size() > 1) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) break;
    path = slash == 0 ? "/" : path.substr(0, slash);
    above.push_back(path);
  }
  return above;
}

// Who other than root may change the entry, or "".
std::string OthersWhoMayWrite(const std::string& path, const EntryFacts& facts, bool stickyExcused,
                              const LookUpUser& users, const LookUpGroup& groups) {
  if (facts.uid != 0)
    return path + " belongs to " + UserText(facts.uid, users) + ", not to root: run Tolvane as that user " + kRunAsOwner;
  const bool sticky = (facts.mode & S_ISVTX) != 0 && S_ISDIR(facts.mode);
  if (stickyExcused && sticky) return "";
  if ((facts.mode & S_IWOTH) != 0)
    return path + " is writable by every user: run Tolvane as the BBS's own user " + std::string(kRunAsOwner);
  if ((facts.mode & S_IWGRP) != 0 && facts.gid != 0)
    return path + " is writable by " + GroupText(facts.gid, groups) + ": run Tolvane as the BBS's own user " +
           kRunAsOwner;
  // An ACL's named entries show in the mode only as the group bits, which root's group
  // excuses: they are looked at one by one.
  for (std::uint32_t uid : facts.aclUsers)
    if (uid != 0)
      return path + " is writable by " + UserText(uid, users) + " (its ACL): run Tolvane as the BBS's own user " +
             kRunAsOwner;
  for (std::uint32_t gid : facts.aclGroups)
    if (gid != 0)
      return path + " is writable by " + GroupText(gid, groups) + " (its ACL): run Tolvane as the BBS's own user " +
             kRunAsOwner;
  return "";
}

}  // namespace

void AddAclWriters(std::span<const std::uint8_t> acl, EntryFacts& facts) {
  // Version 2: a 4-byte header, then entries of tag (2 bytes), permissions (2) and id (4).
  constexpr std::uint16_t kUser = 0x02, kGroup = 0x08, kMask = 0x10, kWrite = 0x02;
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(acl[at] | acl[at + 1] << 8); };
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16);
  };
  if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || u32(0) != 2) return;
  bool maskWrites = true;
  for (std::size_t at = 4; at < acl.size(); at += 8)
    if (u16(at) == kMask) maskWrites = (u16(at + 2) & kWrite) != 0;
  if (!maskWrites) return;
  for (std::size_t at = 4; at < acl.size(); at += 8) {
    if ((u16(at + 2) & kWrite) == 0) continue;
    if (u16(at) == kUser) facts.aclUsers.push_back(u32(at + 4));
    if (u16(at) == kGroup) facts.aclGroups.push_back(u32(at + 4));
  }
}

std::optional<Identity> OwnerIdentity(const std::optional<EntryFacts>& systemDirectory, const LookUpUser& users) {
  if (!systemDirectory || systemDirectory->uid == 0) return std::nullopt;
  Identity identity{systemDirectory->uid, systemDirectory->gid, std::nullopt};
  if (std::optional<Account> account = users(systemDirectory->uid)) {
    identity.gid = account->gid;
    identity.userName = account->name;
  }
  return identity;
}

std::string UserText(std::uint32_t uid, const LookUpUser& users) {
  std::optional<Account> account = users(uid);
  return account ? "user " + account->name : "uid " + std::to_string(uid);
}

std::string GroupText(std::uint32_t gid, const LookUpGroup& groups) {
  std::optional<std::string> name = groups(gid);
  return name ? "group " + *name : "gid " + std::to_string(gid);
}

std::string RootOnlyProblem(const std::vector<std::string>& paths, const StatPath& stat, const LookUpUser& users,
                            const LookUpGroup& groups) {
  for (std::string path : paths) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The entry itself: nobody else may write it, sticky or not, or they could plant a
    // name in it that root would then open.
    if (std::optional<EntryFacts> facts = stat(path)) {
      std::string who = OthersWhoMayWrite(path, *facts, false, users, groups);
      if (!who.empty()) return who;
    }
    // Above it: whoever may write a directory may swap what lies below it.
    for (const std::string& dir : DirectoriesAbove(path)) {
      std::optional<EntryFacts> facts = stat(dir);
      if (!facts) continue;
      std::string who = OthersWhoMayWrite(dir, *facts, true, users, groups);
      if (!who.empty()) return who;
    }
  }
  return "";
}

std::optional<EntryFacts> StatHost(const std::string& path) {
  struct stat st {};
  int rc;
  do {
    rc = ::stat(path.c_str(), &st);
  } while (rc != 0 && errno == EINTR);  // an interruption is no missing directory
  if (rc != 0) return std::nullopt;
  EntryFacts facts{st.st_uid, st.st_gid, st.st_mode};
  // Only an ACL that could grant writing: the mask shows as the group's write bit.
  if ((st.st_mode & S_IWGRP) != 0) {
    std::uint8_t acl[4 + 8 * 64];
    ssize_t got;
    do {
      got = ::getxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
      AddAclWriters(std::span<const std::uint8_t>(acl, static_cast<std::size_t>(got)), facts);
    } else if (got < 0 && errno == ERANGE) {
      // Too many entries to read here: count it as writable by others.
      facts.aclUsers.push_back(static_cast<std::uint32_t>(-1));
    }
  }
  return facts;
}

std::optional<Account> HostUser(std::uint32_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  return Account{found->pw_name, found->pw_gid};
}

std::optional<std::string> HostGroup(std::uint32_t gid) {
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  return std::string(found->gr_name);
}

bool Become(const Identity& identity) {
  const gid_t gid = identity.gid;
  if (identity.userName) {
    if (::initgroups(identity.userName->c_str(), gid) != 0) return false;
  } else if (::setgroups(1, &gid) != 0) {
    return false;
  }
  if (::setresgid(gid, gid, gid) != 0) return false;
  if (::setresuid(identity.uid, identity.uid, identity.uid) != 0) return false;
  // For good: root must not be in reach any more.
  if (::setuid(0) == 0 || ::geteuid() != identity.uid || ::getuid() != identity.uid || ::getegid() != gid) {
    errno = EPERM;
    return false;
  }
  return true;
}

}  // namespace platform
