// Files planted where the night reads or writes: symbolic links pointing at a victim,
// FIFOs that would hold a read for ever, and a tree owned by the BBS's own user while
// the night runs as root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "e2e/night_harness.h"

namespace {

namespace fs = std::filesystem;
using night_harness::NightBbs;
using testing_support::Bytes;
using testing_support::ReadFile;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

class PlantedFiles : public ::testing::Test {
 protected:
  testing_support::TempDir work;
  const std::time_t now = std::time(nullptr), stamp = now - 3 * 86400;

  // A night on the BBS with a board, ended after `seconds` if it has not ended itself.
  testing_support::ProcessResult Night(const NightBbs& bbs, bool& hung, double seconds = 10) {
    return testing_support::RunProcessFor(TOLVANE_BINARY, bbs.Args(), bbs.Env(now, false), seconds, hung);
  }
  // USERS.BBS as one undisturbed night leaves it.
  Bytes OneNight() {
    NightBbs reference(work.path() / "reference", true);
    reference.Build(stamp);
    bool hung = false;
    auto r = Night(reference, hung);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return ReadFile(reference.Users());
  }
};

// A link left as USERS.$$$ or as the state file is never written through: the file it
// points at keeps its bytes. The left-over USERS.$$$ is replaced; a linked state file
// is one that cannot be created (the usage screen).
TEST_F(PlantedFiles, LinksAreNeverWrittenThrough) {
  struct Case {
    const char* what;
    fs::path (NightBbs::*place)() const;
    int exitCode;
  };
  const Case cases[] = {{"USERS.$$$", &NightBbs::New, 0}, {"Tolvane.dat", &NightBbs::State, 6}};
  const Bytes tonight = OneNight();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NightBbs bbs(work.path() / "bbs", true);
    bbs.Build(stamp);
    const Bytes users = ReadFile(bbs.Users());
    const fs::path victim = work.path() / "victim";
    const std::string victimText = "a file the night must not touch\n";
    testing_support::WriteFile(victim, victimText);
    // Old enough that the guard lets the night through when it reads the stamp through the link.
    timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, victim.c_str(), times, 0), 0);
    fs::remove((bbs.*c.place)());
    fs::create_symlink(victim, (bbs.*c.place)());

    bool hung = false;
    auto r = Night(bbs, hung);
    EXPECT_FALSE(hung);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    const Bytes v = ReadFile(victim);
    EXPECT_TRUE(std::string(v.begin(), v.end()) == victimText)
        << "the file the link points at was written: it holds " << v.size() << " bytes";
    EXPECT_TRUE(ReadFile(bbs.Users()) == (c.exitCode == 0 ? tonight : users)) << "USERS.BBS";
    if (c.exitCode == 0) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(bbs.New())));
    }
  }
}

// A FIFO in place of a file the night reads never holds the night up: it is a file
// that cannot be opened, with that file's report and one line on standard error; a
// template that is a FIFO switches the notices off.
TEST_F(PlantedFiles, FifosEndWithThatFilesReport) {
  struct Case {
    const char* what;
    fs::path (*place)(const NightBbs&);
    int exitCode;
  };
  const Case cases[] = {
      {"CONFIG.RA", [](const NightBbs& b) { return b.root / "CONFIG.RA"; }, 2},
      {"USERS.BBS", [](const NightBbs& b) { return b.Users(); }, 3},
      {"msghdr.bbs", [](const NightBbs& b) { return b.msgBase / "msghdr.bbs"; }, 9},
      {"MESSAGES.RA", [](const NightBbs& b) { return b.root / "MESSAGES.RA"; }, 10},
      {"Tolvanew.tpl", [](const NightBbs& b) { return b.txtFiles / "Tolvanew.tpl"; }, 0},
  };
  const Bytes tonight = OneNight();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NightBbs bbs(work.path() / "bbs", true);
    bbs.Build(stamp);
    const fs::path fifo = c.place(bbs);
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const Bytes users = fs::is_fifo(bbs.Users()) ? Bytes{} : ReadFile(bbs.Users());
    const Bytes header = fs::is_fifo(bbs.msgBase / "msghdr.bbs") ? Bytes{} : ReadFile(bbs.msgBase / "msghdr.bbs");

    bool hung = false;
    auto r = Night(bbs, hung, 5);
    EXPECT_FALSE(hung) << "the night hung on the FIFO";
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(Lower(r.err).find(Lower(c.what)), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    if (c.exitCode == 0) {
      EXPECT_TRUE(ReadFile(bbs.Users()) == tonight) << "USERS.BBS is not one night's";
      EXPECT_TRUE(ReadFile(bbs.msgBase / "msghdr.bbs") == header) << "no notice is posted without its template";
    } else if (!fs::is_fifo(bbs.Users())) {
      EXPECT_TRUE(ReadFile(bbs.Users()) == users) << "USERS.BBS changed";
      EXPECT_FALSE(fs::exists(bbs.New()));
    }
  }
}

// Run as root on a tree that belongs to the BBS's user: the night runs as that user
// (a uid with no passwd entry: with its directory's group), the replaced USERS.BBS
// keeps its owner, group and mode, and the files made for the first time are the
// user's, in that group.
TEST_F(PlantedFiles, RootNightKeepsTheBbsUsersOwnership) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the tree another owner";
  const uid_t owner = 4242;
  const gid_t group = 4243;
  // The BBS's user must be able to reach its own tree.
  fs::permissions(work.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  NightBbs bbs(work.path() / "bbs", false);
  bbs.Build(stamp);
  fs::remove(bbs.State());
  for (const auto& e : fs::recursive_directory_iterator(bbs.dir)) {
    ASSERT_EQ(lchown(e.path().c_str(), owner, group), 0);
    ASSERT_EQ(chmod(e.path().c_str(), e.is_directory() ? 0770 : 0660), 0);
  }
  ASSERT_EQ(chown(bbs.dir.c_str(), owner, group), 0);

  bool hung = false;
  auto r = Night(bbs, hung);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  struct Expect {
    fs::path file;
    bool modeKept;
  };
  for (const Expect& e : {Expect{bbs.Users(), true}, Expect{bbs.State(), false}, Expect{bbs.Log(), false}}) {
    SCOPED_TRACE(e.file.filename().string());
    struct stat st {};
    ASSERT_EQ(stat(e.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    if (e.modeKept) {
      EXPECT_EQ(st.st_mode & 07777, 0660u);
    }
  }
}

}  // namespace
