// A night started as root: it runs as the BBS's owner, so a link or a directory that
// user plants leads nowhere that user could not go; it refuses a root tree that others
// may change, and a new USERS.BBS that could not keep its group. Also the texts from
// the BBS's files in the log and on standard error, and DOS ".." in CONFIG.RA's paths.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "e2e/night_harness.h"
#include "e2e/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using night_harness::NightBbs;
using testing_support::Bytes;
using testing_support::ReadFile;

#define REQUIRE_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the tree another owner"

// A uid and a gid that no passwd or group entry names, picked at random so that runs
// side by side do not share them.
std::pair<uid_t, gid_t> UnusedIds() {
  std::mt19937 random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(std::time(nullptr)));
  for (;;) {
    const auto id = static_cast<uid_t>(40000 + random() % 20000);
    if (!getpwuid(id) && !getgrgid(id) && !getgrgid(id + 1)) return {id, static_cast<gid_t>(id)};
  }
}

void ChownTree(const fs::path& dir, uid_t owner, gid_t group) {
  ASSERT_EQ(lchown(dir.c_str(), owner, group), 0);
  for (const auto& e : fs::recursive_directory_iterator(dir)) ASSERT_EQ(lchown(e.path().c_str(), owner, group), 0);
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

using Snapshot = std::map<std::string, std::string>;

// The names whose entries differ between two snapshots, "" when none; a directory's
// own time left out where `entriesOnly` (a file made and removed again leaves it moved).
std::string Changed(const Snapshot& before, const Snapshot& after, bool entriesOnly = false) {
  auto facts = [&](const Snapshot& s, const std::string& name) {
    auto it = s.find(name);
    if (it == s.end()) return std::string("(none)");
    const bool directory = (std::stoul(it->second) & S_IFMT) == S_IFDIR;
    if (entriesOnly && directory) return it->second.substr(0, it->second.find(' '));  // its mode
    return it->second;
  };
  std::string changed;
  Snapshot all = before;
  all.insert(after.begin(), after.end());
  for (const auto& [name, unused] : all)
    if (facts(before, name) != facts(after, name)) changed += name + " ";
  return changed;
}

// Whether any regular file under the directory holds the text.
bool AnyFileHolds(const fs::path& dir, const std::string& text) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_symlink() && e.is_regular_file() && Text(ReadFile(e.path())).find(text) != std::string::npos)
      return true;
  return false;
}

class RootNight : public ::testing::Test {
 protected:
  testing_support::TempDir work;
  const std::time_t now = std::time(nullptr), stamp = now - 3 * 86400;
  void SetUp() override {
    // The BBS's user must reach its own tree under the scratch directory.
    fs::permissions(work.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  }
  testing_support::ProcessResult Night(const NightBbs& bbs, const std::map<std::string, std::string>& more = {}) {
    bool hung = false;
    auto env = bbs.Env(now, false);
    for (const auto& [k, v] : more) env[k] = v;
    auto r = testing_support::RunProcessFor(TOLVANE_BINARY, bbs.Args(), env, 10, hung);
    EXPECT_FALSE(hung);
    return r;
  }
};

constexpr const char* kSecret = "SECRET ROOT DATA";

// Every name the night opens, planted by the BBS's user as a link to a root file only
// root may read and write, or (a directory) to a root-only copy of the directory: the
// night, run as root, neither reads nor writes either, nor brings their bytes into the
// tree.
TEST_F(RootNight, LinksPlantedByTheBbsUserLeadNowhereThatUserCannotGo) {
  REQUIRE_ROOT();
  const auto [owner, group] = UnusedIds();
  struct Case {
    const char* name;  // under the tree's system directory "ra"
    bool directory;
  };
  const Case cases[] = {
      {"msgbase/msginfo.bbs", false}, {"msgbase/msgidx.bbs", false},   {"msgbase/msgtoidx.bbs", false},
      {"msgbase/msghdr.bbs", false},  {"msgbase/msgtxt.bbs", false},   {"txtfiles/Tolvanew.tpl", false},
      {"txtfiles/Tolvaner.tpl", false}, {"Tolvane.log", false},        {"Tolvane.dat", false},
      {"msgbase/USERS.BBS", false},   {"msgbase/USERS.$$$", false},    {"msgbase/USERS.OLD", false},
      {"MESSAGES.RA", false},         {"CONFIG.RA", false},            {"msgbase", true},
      {"txtfiles", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NightBbs bbs(work.path() / "bbs", true);
    bbs.Build(stamp);
    bbs.users[2].name = kSecret;  // the root copy of USERS.BBS holds a user no BBS has
    const fs::path planted = bbs.root / c.name;
    // Root's own copy of what the name held (the secret in place of a template's
    // text), in a directory only root may enter.
    const fs::path rootOnly = work.path() / "root-only";
    fs::remove_all(rootOnly);
    fs::create_directory(rootOnly);
    fs::permissions(rootOnly, fs::perms::owner_all);
    const fs::path target = rootOnly / planted.filename();
    if (c.directory) {
      fs::copy(planted, target, fs::copy_options::recursive);
      for (const auto& e : fs::directory_iterator(target))
        if (e.path().extension() == ".tpl") testing_support::WriteFile(e.path(), std::string(kSecret) + "\r\n");
      testing_support::WriteFile(target / "USERS.BBS", testing_support::MakeUserFile(bbs.users));
    } else {
      std::string name = planted.filename().string();
      if (name.ends_with(".tpl") || name == "Tolvane.log") testing_support::WriteFile(target, std::string(kSecret) + "\r\n");
      else if (name.starts_with("USERS.")) testing_support::WriteFile(target, testing_support::MakeUserFile(bbs.users));
      else if (fs::exists(planted)) fs::copy_file(planted, target);
      else testing_support::WriteFile(target, Bytes{});
      fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    }
    const auto rootOnlyBefore = testing_support::TreeSnapshot(rootOnly);
    ChownTree(bbs.dir, owner, group);
    fs::remove_all(planted);
    fs::create_symlink(target, planted);
    ASSERT_EQ(lchown(planted.c_str(), owner, group), 0);

    auto r = Night(bbs);
    EXPECT_EQ(Changed(rootOnlyBefore, testing_support::TreeSnapshot(rootOnly)), "")
        << "root's files were written (exit " << r.exitCode << ")\n" << r.err;
    EXPECT_FALSE(AnyFileHolds(bbs.dir, kSecret)) << "root's bytes reached the BBS's tree\n" << r.err;
    EXPECT_TRUE(fs::is_symlink(planted) || c.name == std::string("msgbase/USERS.$$$")) << r.err;
  }
}

// A root night on a tree that root owns stays root only where nobody else may change
// what it opens; else it ends with 18 before anything is written, naming the directory
// and who may write it.
TEST_F(RootNight, StaysRootOnlyOnFilesNobodyElseMayChange) {
  REQUIRE_ROOT();
  const auto [other, otherGroup] = UnusedIds();
  struct Case {
    const char* what;
    std::function<fs::path(const NightBbs&)> change;  // makes the change, returns what is named
    std::string who;
  };
  const Case cases[] = {
      {"a message base directory of another user's",
       [&](const NightBbs& b) { EXPECT_EQ(chown(b.msgBase.c_str(), other, 0), 0); return b.msgBase; },
       " belongs to uid " + std::to_string(other)},
      {"a text files directory its group may write",
       [&](const NightBbs& b) {
         EXPECT_EQ(chown(b.txtFiles.c_str(), 0, otherGroup), 0);
         fs::permissions(b.txtFiles, fs::perms::group_write, fs::perm_options::add);
         return b.txtFiles;
       },
       " is writable by gid " + std::to_string(otherGroup)},
      {"a CONFIG.RA everyone may write",
       [](const NightBbs& b) {
         fs::permissions(b.root / "CONFIG.RA", fs::perms::others_write, fs::perm_options::add);
         return b.root / "CONFIG.RA";
       },
       " is writable by every user"},
      {"a system path, where USERON.BBS is read, of another user's",
       [&](const NightBbs& b) {
         const fs::path online = b.dir / "online";
         fs::create_directory(online);
         EXPECT_EQ(chown(online.c_str(), other, 0), 0);
         testing_support::ConfigFields config;
         config.msgBasePath = b.msgBase.string() + "/";
         config.textFilesPath = b.txtFiles.string() + "/";
         config.systemPath = online.string() + "/";
         testing_support::WriteFile(b.root / "CONFIG.RA", testing_support::MakeConfig(config));
         return online;
       },
       " belongs to uid " + std::to_string(other)},
      {"a directory above the tree everyone may write",
       [](const NightBbs& b) {
         fs::permissions(b.dir, fs::perms::all);
         return b.dir;
       },
       " is writable by every user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NightBbs bbs(work.path() / "bbs", true);
    bbs.Build(stamp);
    const fs::path named = c.change(bbs);
    const auto before = testing_support::TreeSnapshot(bbs.dir);
    auto r = Night(bbs);
    EXPECT_EQ(r.exitCode, 18) << r.out << r.err;
    EXPECT_EQ(r.err, "Tolvane: " + named.string() + c.who +
                         (c.who.find("uid") != std::string::npos ? ", not to root: run Tolvane as that user"
                                                                 : ": run Tolvane as the BBS's own user") +
                         " (the cron line's user field, systemd's User=)\n");
    EXPECT_NE(r.out.find("Tolvane will not run as root here!"), std::string::npos) << r.out;
    EXPECT_EQ(Changed(before, testing_support::TreeSnapshot(bbs.dir)), "") << "the night wrote these";
  }
}

// A message base directory of root's and root's group whose ACL lets another user write
// it: the mode shows only a group that may write, yet that user could plant links there.
TEST_F(RootNight, AnAclThatLetsAnotherUserWriteEndsWith18) {
  REQUIRE_ROOT();
  const auto [other, unused] = UnusedIds();
  NightBbs bbs(work.path() / "bbs", true);
  bbs.Build(stamp);
  auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    std::string e(8, '\0');
    e[0] = char(tag), e[2] = char(perm);
    for (int i = 0; i < 4; ++i) e[std::size_t(4 + i)] = char(id >> (8 * i));
    return e;
  };
  const std::string acl = std::string("\2\0\0\0", 4) + entry(0x01, 7, ~0u) + entry(0x02, 7, other) +
                          entry(0x04, 5, ~0u) + entry(0x10, 7, ~0u) + entry(0x20, 5, ~0u);
  if (setxattr(bbs.msgBase.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "cannot set an ACL here: " << std::strerror(errno);
  const auto before = testing_support::TreeSnapshot(bbs.dir);
  auto r = Night(bbs);
  EXPECT_EQ(r.exitCode, 18) << r.out << r.err;
  EXPECT_EQ(r.err, "Tolvane: " + bbs.msgBase.string() + " is writable by uid " + std::to_string(other) +
                       " (its ACL): run Tolvane as the BBS's own user (the cron line's user field, systemd's User=)\n");
  EXPECT_EQ(Changed(before, testing_support::TreeSnapshot(bbs.dir)), "") << "the night wrote these";
}

// The BBS's user is not in the group of USERS.BBS: a new one could not keep that group,
// so the night ends with 18 before the pass, nothing written, USERS.$$$ gone.
TEST_F(RootNight, AUsersFileWhoseGroupCannotBeKeptEndsWith18) {
  REQUIRE_ROOT();
  const auto [owner, group] = UnusedIds();
  NightBbs bbs(work.path() / "bbs", true);
  bbs.Build(stamp);
  ChownTree(bbs.dir, owner, group);
  ASSERT_EQ(chown(bbs.Users().c_str(), owner, group + 1), 0);
  const auto before = testing_support::TreeSnapshot(bbs.dir);
  auto r = Night(bbs);
  EXPECT_EQ(r.exitCode, 18) << r.out << r.err;
  EXPECT_EQ(r.err, "Tolvane: " + bbs.Users().string() + " belongs to uid " + std::to_string(owner) + ", gid " +
                       std::to_string(group + 1) + ", and the night, run as uid " + std::to_string(owner) +
                       ", cannot give a new USERS.BBS that group; nothing was changed\n");
  EXPECT_NE(r.out.find("USERS.BBS cannot keep its group!"), std::string::npos) << r.out;
  EXPECT_EQ(Changed(before, testing_support::TreeSnapshot(bbs.dir), true), "") << "the night wrote these";
}

// A name holding CR, LF and an escape sequence writes one line in the log and one on
// standard error, with those bytes as "?"; USERS.BBS keeps them as they were.
TEST_F(RootNight, ControlBytesInANameNeverMakeALineOfTheirOwn) {
  NightBbs bbs(work.path() / "bbs", true);
  const std::string derated = "EVIL\r\n* * * * * root x\x1b]0;t\x07";
  const std::string online = "CALLER\r\nX\x1b[2J\x7f";
  bbs.users[2].name = derated;   // credit 1: de-rated
  bbs.users[1].name = online;    // on node 1: left alone, a line on standard error
  bbs.online = {{1, online}};
  bbs.Build(stamp);
  auto r = Night(bbs);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string log = Text(ReadFile(bbs.Log()));
  EXPECT_NE(log.find("User    2 :- EVIL??* * * * * root x?]0;t? has been de-rated.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("User    1 :- CALLER??X?[2J? is online on node 1"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::count(log.begin(), log.end(), '\r')) << log;
  EXPECT_EQ(r.err, "Tolvane: User    1 :- CALLER??X?[2J? is online on node 1: left for the next night\n");
  const Bytes users = ReadFile(bbs.Users());
  EXPECT_NE(Text(users).find(derated.substr(0, 30)), std::string::npos) << "the record keeps its bytes";
}

// ".." in RA and in each directory of CONFIG.RA stays inside the drive, as on DOS: the
// BBS on drive C: is the one used, and a copy beside the drive's directory is never
// read or written.
TEST_F(RootNight, DotDotInEachPathStaysInsideTheDrive) {
  struct Case {
    const char* what;
    std::string ra, msgBase, txtFiles, system;
  };
  const std::string up = "C:\\..\\..\\RA\\";
  const Case cases[] = {
      {"RA", "C:\\..\\RA", "C:\\RA\\MSGBASE\\", "C:\\RA\\TXTFILES\\", "C:\\RA\\"},
      {"message base", "C:\\RA", up + "MSGBASE\\", "C:\\RA\\TXTFILES\\", "C:\\RA\\"},
      {"text files", "C:\\RA", "C:\\RA\\MSGBASE\\", up + "TXTFILES\\", "C:\\RA\\"},
      {"system", "C:\\RA", "C:\\RA\\MSGBASE\\", "C:\\RA\\TXTFILES\\", up},
  };
  // Drive C: is x/c/d; two ".." above its root is x, where a copy of the BBS lies.
  const fs::path x = work.path() / "x", drive = x / "c" / "d";
  auto build = [&](const Case& c) {
    NightBbs outside(x, true);  // x/ra: above drive C:, where ".." would lead
    outside.online = {{1, "JOHN SMITH"}};
    outside.Build(stamp);
    testing_support::WriteFile(outside.txtFiles / "Tolvanew.tpl", std::string("OUTSIDE\r\n"));
    NightBbs inside(drive, true);  // drive C:'s RA
    inside.Build(stamp);
    for (const NightBbs* b : {&outside, &inside}) {
      testing_support::ConfigFields config;
      config.msgBasePath = c.msgBase;
      config.textFilesPath = c.txtFiles;
      config.systemPath = c.system;
      testing_support::WriteFile(b->root / "CONFIG.RA", testing_support::MakeConfig(config));
    }
    return std::pair{outside, inside};
  };
  auto night = [&](const NightBbs& inside, const std::string& ra) {
    return Night(inside, {{"RA", ra}, {"TOLVANE_DRIVE_C", drive.string()}});
  };
  const Case plain{"none", "C:\\RA", "C:\\RA\\MSGBASE\\", "C:\\RA\\TXTFILES\\", "C:\\RA\\"};
  auto [o, reference] = build(plain);
  ASSERT_EQ(night(reference, plain.ra).exitCode, 0);
  // Tonight's USERS.BBS and base as one night on the BBS of drive C: leaves them.
  const Bytes users = ReadFile(reference.Users()), text = ReadFile(reference.msgBase / "msgtxt.bbs");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [outside, inside] = build(c);
    const auto before = testing_support::TreeSnapshot(outside.root / "..");
    auto r = night(inside, c.ra);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ReadFile(inside.Users()) == users) << "USERS.BBS of drive C: is not tonight's";
    EXPECT_TRUE(ReadFile(inside.msgBase / "msgtxt.bbs") == text) << "the notices are not drive C:'s templates";
    auto after = testing_support::TreeSnapshot(outside.root / "..");
    std::erase_if(after, [](const auto& e) { return e.first.starts_with("c"); });
    auto kept = before;
    std::erase_if(kept, [](const auto& e) { return e.first.starts_with("c"); });
    EXPECT_EQ(Changed(kept, after), "") << "the tree beside drive C: changed";
  }
}

}  // namespace
