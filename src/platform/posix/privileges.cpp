#include "platform/posix/privileges.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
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
  return "";
}

}  // namespace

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
  return EntryFacts{st.st_uid, st.st_gid, st.st_mode};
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
