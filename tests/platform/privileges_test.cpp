#include "platform/posix/privileges.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "platform/host_text.h"

namespace platform {
namespace {

const LookUpUser kUsers = [](std::uint32_t uid) -> std::optional<Account> {
  if (uid == 1001) return Account{"bbs", 1001};
  return std::nullopt;
};
const LookUpGroup kGroups = [](std::uint32_t gid) -> std::optional<std::string> {
  if (gid == 50) return std::string("staff");
  return std::nullopt;
};

TEST(Privileges, RootBecomesTheOwnerOfTheSystemDirectory) {
  // A user with a passwd entry takes its own groups; a bare uid the directory's group.
  EXPECT_EQ(OwnerIdentity(EntryFacts{1001, 77, S_IFDIR | 0755}, kUsers), (Identity{1001, 1001, "bbs"}));
  EXPECT_EQ(OwnerIdentity(EntryFacts{4242, 4243, S_IFDIR | 0700}, kUsers), (Identity{4242, 4243, std::nullopt}));
  // Root's directory, or none at all: root stays root (and must pass the check below).
  EXPECT_EQ(OwnerIdentity(EntryFacts{0, 50, S_IFDIR | 0775}, kUsers), std::nullopt);
  EXPECT_EQ(OwnerIdentity(std::nullopt, kUsers), std::nullopt);
}

TEST(Privileges, StaysRootOnlyOnWhatNobodyElseMayChange) {
  constexpr std::uint32_t kDir = S_IFDIR, kFile = S_IFREG;
  struct Case {
    const char* what;
    std::map<std::string, EntryFacts> tree;
    std::string problem;
  };
  const std::map<std::string, EntryFacts> sound = {
      {"/", {0, 0, kDir | 0755}},           {"/srv", {0, 0, kDir | 0755}},
      {"/srv/bbs", {0, 0, kDir | 0755}},    {"/srv/bbs/msg", {0, 0, kDir | 0775}},
      {"/srv/bbs/CONFIG.RA", {0, 0, kFile | 0664}}};
  auto with = [&](const std::string& path, EntryFacts facts) {
    auto tree = sound;
    tree[path] = facts;
    return tree;
  };
  const std::string advice = " (the cron line's user field, systemd's User=)";
  const Case cases[] = {
      {"root's alone, root's group may write", sound, ""},
      {"a directory of another user's", with("/srv/bbs/msg", {1001, 0, kDir | 0755}),
       "/srv/bbs/msg belongs to user bbs, not to root: run Tolvane as that user" + advice},
      {"a bare uid", with("/srv/bbs", {4242, 0, kDir | 0755}),
       "/srv/bbs belongs to uid 4242, not to root: run Tolvane as that user" + advice},
      {"writable by another group", with("/srv/bbs/msg", {0, 50, kDir | 0775}),
       "/srv/bbs/msg is writable by group staff: run Tolvane as the BBS's own user" + advice},
      {"a CONFIG.RA everyone may write", with("/srv/bbs/CONFIG.RA", {0, 0, kFile | 0666}),
       "/srv/bbs/CONFIG.RA is writable by every user: run Tolvane as the BBS's own user" + advice},
      {"a directory above, writable by everyone", with("/srv", {0, 0, kDir | 0777}),
       "/srv is writable by every user: run Tolvane as the BBS's own user" + advice},
      {"a sticky directory above", with("/srv", {0, 0, kDir | 01777}), ""},
      {"the named directory sticky", with("/srv/bbs/msg", {0, 0, kDir | 01777}),
       "/srv/bbs/msg is writable by every user: run Tolvane as the BBS's own user" + advice},
      {"a directory above of another user's", with("/srv", {1001, 1001, kDir | 0755}),
       "/srv belongs to user bbs, not to root: run Tolvane as that user" + advice},
      // An ACL shows in the mode only as the group's bits, root's group here.
      {"an ACL that lets another user write", with("/srv/bbs/msg", {0, 0, kDir | 0775, {1001}, {}}),
       "/srv/bbs/msg is writable by user bbs (its ACL): run Tolvane as the BBS's own user" + advice},
      {"an ACL that lets another group write", with("/srv", {0, 0, kDir | 0775, {}, {50}}),
       "/srv is writable by group staff (its ACL): run Tolvane as the BBS's own user" + advice},
      {"an ACL that names root alone", with("/srv/bbs/msg", {0, 0, kDir | 0775, {0}, {0}}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatPath stat = [&](const std::string& path) -> std::optional<EntryFacts> {
      auto it = c.tree.find(path);
      if (it == c.tree.end()) return std::nullopt;
      return it->second;
    };
    // A missing name (the text files directory not made yet) is passed over, but what
    // stands above it is checked.
    EXPECT_EQ(RootOnlyProblem({"/srv/bbs", "/srv/bbs/CONFIG.RA", "/srv/bbs/msg/", "/srv/bbs/txt"}, stat, kUsers,
                              kGroups),
              c.problem);
  }
}

// The access ACL as the kernel stores it: only named entries that may write count, and
// none where the mask takes writing away.
TEST(Privileges, AclWritersAreItsNamedEntriesThatMayWrite) {
  auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    return std::vector<std::uint8_t>{std::uint8_t(tag),      std::uint8_t(tag >> 8),  std::uint8_t(perm),
                                     std::uint8_t(perm >> 8), std::uint8_t(id),        std::uint8_t(id >> 8),
                                     std::uint8_t(id >> 16),  std::uint8_t(id >> 24)};
  };
  auto acl = [&](std::uint16_t mask, std::vector<std::vector<std::uint8_t>> named) {
    std::vector<std::uint8_t> bytes{2, 0, 0, 0};
    named.insert(named.begin(), entry(0x01, 7, ~0u));
    named.push_back(entry(0x04, 5, ~0u));
    named.push_back(entry(0x10, mask, ~0u));
    named.push_back(entry(0x20, 5, ~0u));
    for (const auto& e : named) bytes.insert(bytes.end(), e.begin(), e.end());
    return bytes;
  };
  EntryFacts facts;
  AddAclWriters(acl(7, {entry(0x02, 7, 1001), entry(0x02, 5, 1002), entry(0x08, 6, 50)}), facts);
  EXPECT_EQ(facts.aclUsers, std::vector<std::uint32_t>{1001});
  EXPECT_EQ(facts.aclGroups, std::vector<std::uint32_t>{50});
  EntryFacts masked;
  AddAclWriters(acl(5, {entry(0x02, 7, 1001)}), masked);
  EXPECT_TRUE(masked.aclUsers.empty());
  EntryFacts cut;
  std::vector<std::uint8_t> bytes = acl(7, {entry(0x02, 7, 1001)});
  bytes.pop_back();
  AddAclWriters(bytes, cut);
  EXPECT_TRUE(cut.aclUsers.empty()) << "a value that does not parse";
}

// Becoming a user, in a child process: its groups are the passwd entry's (or the one
// given for a bare uid), none of root's stays, and root cannot be taken back.
TEST(Privileges, BecomingAUserIsForGood) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to change users";
  std::optional<Account> nobody = HostUser(65534);
  struct Case {
    const char* what;
    Identity identity;
  };
  std::vector<Case> cases = {{"a bare uid", {4242, 4243, std::nullopt}}};
  if (nobody) cases.push_back({"a passwd entry", {65534, nobody->gid, nobody->name}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int code = 0;
      if (!Become(c.identity)) code = 1;
      else if (::setuid(0) == 0 || ::seteuid(0) == 0 || ::setgid(0) == 0) code = 2;
      else if (::getuid() != c.identity.uid || ::getgid() != c.identity.gid) code = 3;
      gid_t groups[64];
      int n = code == 0 ? ::getgroups(64, groups) : 0;
      for (int i = 0; i < n; ++i)
        if (groups[i] == 0 || (!c.identity.userName && groups[i] != c.identity.gid)) code = 4;
      ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not become, 2: root taken back, 3: wrong ids, 4: a group left over";
  }
}

TEST(HostText, ControlBytesButTabBecomeQuestionMarks) {
  EXPECT_EQ(WithoutControls("A\r\nB\x1b]0;x\x07\tC\x7f\x81\xc2\x9b"), "A??B?]0;x?\tC?\x81\xc2\x9b");
  // Standard error also takes C1 controls in UTF-8 out; the log keeps code page 437 bytes.
  EXPECT_EQ(Printable("A\r\nB\x1b]0;x\x07\tC\x7f\xc2\x9b"), "A??B?]0;x?\tC??");
}

}  // namespace
}  // namespace platform
