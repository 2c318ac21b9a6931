// The reports for a BBS that cannot be found, byte for byte through the built binary, and
// proof that none of them writes anything.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "e2e/tree_snapshot.h"
#include "support/bbs_fixture.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FixtureBbs;
using testing_support::RunProcess;
using testing_support::TreeSnapshot;

// Compared with the whole of standard output, so each blank line and the space that ends the
// banner count. The same text is expected whether RA is unset or empty; only standard error tells
// those two apart.
const char* const kNoSystemPath =
    "\n"
    "\u25A0 Tolvane subscription accounting v1.1 \n"
    "\n"
    "\u25A0 Error; Could not find system path!\n"
    "\u25A0 Environment variable RA not set.\n"
    "\n"
    "\u25A0 i.e. SET RA=C:\\RA\n"
    "\n";

// Expected with exit code 2 for a CONFIG.RA that is missing, read-only, a directory or empty.
// Since the screen is the same for these causes, the tests below also compare standard error,
// which names the cause.
const char* const kNoConfig =
    "\n"
    "\u25A0 Tolvane subscription accounting v1.1 \n"
    "\n"
    "\u25A0 Error; Could not find system directory!\n"
    "\n"
    "\u25A0 Environment Variable RA set incorectly,\n"
    "\u25A0 or could not find CONFIG.RA in RA directory.\n"
    "\n"
    "\u25A0 i.e. SET RA=C:\\RA\n"
    "\n";

const std::vector<std::string> kArgs = {"/EA,1", "/WA,2", "/LA,3", "/M1"};

// Starts with two default user records and no CONFIG.RA, so each test has to put in place the one
// it needs, or leave it out.
struct Bbs {
  FixtureBbs bbs;
  Bbs() { bbs.WriteUsers({{}, {}}); }
  // An empty optional leaves RA out of the environment map, while an optional holding "" passes RA
  // with an empty value. The map is taken by value, so adding RA does not change the caller's
  // copy.
  testing_support::ProcessResult Run(std::optional<std::string> ra,
                                     std::map<std::string, std::string> env = {}) {
    if (ra) env["RA"] = *ra;
    return RunProcess(TOLVANE_BINARY, kArgs, env, bbs.dir.path().string());
  }
};

TEST(ReportsE2e, RaUnsetOrEmptyGivesTheReportFor1) {
  Bbs t;
  // With a CONFIG.RA in place, the failure comes from RA and not from a missing file.
  t.bbs.WriteConfig();
  auto before = TreeSnapshot(t.bbs.dir.path());
  for (std::optional<std::string> ra : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    auto r = t.Run(ra);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kNoSystemPath);
    // Tests whether the optional holds a value, not whether the text is empty: std::optional{""}
    // is true here and expects "set but empty".
    EXPECT_EQ(r.err, ra ? "Tolvane: RA is set but empty\n" : "Tolvane: RA is not set\n");
  }
  EXPECT_EQ(TreeSnapshot(t.bbs.dir.path()), before);
}

TEST(ReportsE2e, AConfigThatCannotBeOpenedForWritingGivesTheReportFor2) {
  struct Setup {
    const char* what;
    void (*make)(const FixtureBbs&);
    const char* why;  // as standard error says it
  };
  const Setup setups[] = {
      {"missing", [](const FixtureBbs&) {}, "does not exist"},
      {"read-only",
       [](const FixtureBbs& b) {
         // Written before the write permission is taken away, as the fixture itself has to create
         // the file.
         testing_support::WriteFile(b.root / "CONFIG.RA", testing_support::MakeConfig({}));
         fs::permissions(b.root / "CONFIG.RA", fs::perms::owner_read | fs::perms::group_read |
                                                   fs::perms::others_read);
       },
       "is read-only"},
      {"a directory", [](const FixtureBbs& b) { fs::create_directory(b.root / "CONFIG.RA"); },
       "is not a regular file"},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.what);
    Bbs t;
    // Runs before the snapshot, so that the case's own change to the tree is not taken for a write
    // by the program.
    s.make(t.bbs);
    auto before = TreeSnapshot(t.bbs.dir.path());
    auto r = t.Run(t.bbs.root.string());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, kNoConfig);
    EXPECT_EQ(r.err, "Tolvane: RA is " + t.bbs.root.string() + "; " + (t.bbs.root / "CONFIG.RA").string() +
                         " " + s.why + "\n");
    EXPECT_EQ(TreeSnapshot(t.bbs.dir.path()), before);
  }
  // RA naming a directory that does not exist, and a drive that is not mapped.
  Bbs t;
  // No CONFIG.RA is written here; one snapshot covers both runs that follow.
  auto before = TreeSnapshot(t.bbs.dir.path());
  std::string nowhere = (t.bbs.dir.path() / "nowhere").string();
  auto r = t.Run(nowhere);
  EXPECT_EQ(r.out, kNoConfig);
  EXPECT_EQ(r.err, "Tolvane: RA is " + nowhere + "; " + nowhere + "/CONFIG.RA does not exist\n");
  r = t.Run("Q:\\RA");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, kNoConfig);
  EXPECT_EQ(r.err, "Tolvane: RA is Q:\\RA; Q:\\RA\\CONFIG.RA (TOLVANE_DRIVE_Q is not set) does not exist\n");
  EXPECT_EQ(TreeSnapshot(t.bbs.dir.path()), before);
}

// An empty CONFIG.RA names no directories: the report for CONFIG.RA, its size on standard
// error, and the file never written.
TEST(ReportsE2e, AnEmptyConfigIsRefusedAndNeverWritten) {
  Bbs t;
  testing_support::WriteFile(t.bbs.root / "config.ra", testing_support::Bytes{});
  struct stat before {};
  stat((t.bbs.root / "config.ra").c_str(), &before);
  // Through the drive map, RA and CONFIG.RA in another letter case than on disk.
  auto r = t.Run("c:\\RA", {{"TOLVANE_DRIVE_C", t.bbs.dir.path().string()}});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, kNoConfig);
  EXPECT_EQ(r.err, "Tolvane: " + (t.bbs.root / "config.ra").string() +
                       " is 0 bytes; it must hold at least 1,056 bytes, to the end of the message base directory\n");
  struct stat after {};
  stat((t.bbs.root / "config.ra").c_str(), &after);
  // A size of 0 alone would not show a rewrite with no bytes, so the modification time is compared
  // too, to the nanosecond.
  EXPECT_EQ(after.st_size, 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

}  // namespace
