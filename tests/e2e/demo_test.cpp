// The sample BBS behind `make demo`: the generator's tree, a night on it through the
// drive map, and the inspector's view of what the night changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bbs/user_record.h"
#include "support/bbs_fixture.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

// The generator and the inspector are looked up beside the main binary, so all three have to be
// built into one directory.
const fs::path kBinaries = fs::path(TOLVANE_BINARY).parent_path();

// One freshly generated sample tree with the environment to run on it. Each test makes its own, so
// a night that rewrites files in one cannot reach another.
struct Demo {
  testing_support::TempDir dir;
  // Members are initialised in the order they are declared: drive is built from dir, and env from
  // drive, so these three must keep their order.
  fs::path drive = dir.path() / "c";
  // RA stays a DOS path here; only the TOLVANE_DRIVE_C entry ties it to the host directory, so a
  // run that succeeds has gone through the drive map.
  std::map<std::string, std::string> env{{"TOLVANE_DRIVE_C", drive.string()}, {"RA", "C:\\RA"}};

  Demo() {
    ProcessResult made = testing_support::RunProcess((kBinaries / "tolvane-sample-bbs").string(),
                                                     {dir.path().string()}, {});
    // A fatal ASSERT_ cannot be used in a constructor because it returns a value-less result. A
    // failed generator is therefore only recorded here, and the test body still runs.
    EXPECT_EQ(made.exitCode, 0) << made.err;
  }
  ProcessResult Run(const std::vector<std::string>& args) const {
    return testing_support::RunProcess(TOLVANE_BINARY, args, env);
  }
  ProcessResult Inspect(const std::vector<std::string>& args) const {
    return testing_support::RunProcess((kBinaries / "tolvane-inspect").string(), args, env);
  }
  // Reads the user file straight from the disk, without the inspector, and keys the records by
  // name. Two records of one name would collapse into the later one, so the map's size counts
  // distinct names.
  std::map<std::string, bbs::UserRecord> Users(const char* file) const {
    testing_support::Bytes b = testing_support::ReadFile(drive / "Ra" / "MsgBase" / file);
    std::map<std::string, bbs::UserRecord> users;
    // Only whole records are decoded: 400 bytes would give records at 0 and 158, and stop at 316
    // because 474 is past the end.
    for (std::size_t at = 0; at + 158 <= b.size(); at += 158) {
      bbs::UserRecord r = bbs::DecodeUserRecord(std::span<const std::uint8_t, 158>(b.data() + at, 158));
      users[r.name] = r;
    }
    return users;
  }
};

// The paths are checked in the spelling they have on disk, while the configuration names the same
// directories in capitals. That difference makes the other tests on this tree exercise lookup
// without regard to letter case.
TEST(Demo, SampleBbsIsSpelledInOtherLetterCasesThanItsConfiguration) {
  Demo demo;
  for (const char* path : {"Ra/Config.Ra", "Ra/MESSAGES.RA", "Ra/MsgBase/Users.Bbs", "Ra/MsgBase/MSGINFO.BBS",
                           "Ra/MsgBase/MSGTXT.BBS", "Ra/TxtFiles/TOLVANEW.TPL", "Ra/TxtFiles/TOLVANER.TPL",
                           "Ra/TxtFiles/TOLVANEM.TPL"})
    EXPECT_TRUE(fs::exists(demo.drive / path)) << path;
  testing_support::Bytes config = testing_support::ReadFile(demo.drive / "Ra" / "Config.Ra");
  // Fatal, because the checks below index the configuration at fixed offsets.
  ASSERT_EQ(config.size(), 3191u);
  EXPECT_EQ(std::string(config.begin() + 996, config.begin() + 996 + config[995]), "C:\\RA\\MSGBASE\\");
  EXPECT_EQ(std::string(config.begin() + 813, config.begin() + 813 + config[812]), "C:\\RA\\TXTFILES\\");
  EXPECT_EQ(fs::file_size(demo.drive / "Ra" / "MsgBase" / "MSGINFO.BBS"), 406u);
  EXPECT_EQ(fs::file_size(demo.drive / "Ra" / "MsgBase" / "MSGHDR.BBS"), 0u);

  // Every ^F and ^K code appears in each template.
  for (const char* name : {"TOLVANEW.TPL", "TOLVANER.TPL", "TOLVANEM.TPL"}) {
    testing_support::Bytes t = testing_support::ReadFile(demo.drive / "Ra" / "TxtFiles" / name);
    std::string text(t.begin(), t.end());
    // Wrapped in std::string because a loop over the bare literal would also visit its terminating
    // null.
    for (char letter : std::string("ABFGLMNOPQRSTUVW"))
      EXPECT_NE(text.find(std::string{'\x06', letter}), std::string::npos) << name << " ^F " << letter;
    for (char letter : std::string("BFIJNS"))
      EXPECT_NE(text.find(std::string{'\x0b', letter}), std::string::npos) << name << " ^K " << letter;
  }
}

TEST(Demo, TheNightMeetsEveryRowOfTheAccountRules) {
  Demo demo;
  auto before = demo.Users("Users.Bbs");
  // The three flag options name bits 1, 2 and 3 of flag set A: enabled is 0x01, warned 0x02 and
  // de-rated 0x04.
  ProcessResult night = demo.Run({"/EA,1", "/WA,2", "/LA,3", "/M1"});
  ASSERT_EQ(night.exitCode, 0) << night.out << night.err;
  // The replaced file keeps the spelling it has on disk.
  auto after = demo.Users("Users.Bbs");
  ASSERT_EQ(after.size(), before.size());

  // What a user must look like after the night, not before it.
  struct Row {
    const char* name;
    std::int16_t credit, security;
    std::uint8_t flagsA;
  };
  // The flag byte is the sum of the bits set by the options above: Dan ends enabled and warned,
  // 0x01 + 0x02 = 0x03, and Hal enabled and de-rated, 0x01 + 0x04 = 0x05.
  const Row rows[] = {
      {"Sam Sysop", 9999, 255, 0x01},   // the first record is never accountable
      {"Alice Archer", 119, 10, 0x01},  // in credit
      {"Dan Dover", 21, 10, 0x03},      // enters the warning window
      {"Frank Fisher", 14, 10, 0x03},   // already warned
      {"Hal Hunt", 0, 5, 0x05},         // last day: de-rated
      {"Ivy Irving", 0, 5, 0x05},       // de-rated from below the reduced level
      {"Jack Jones", 0, 5, 0x05},       // expired earlier: untouched
      {"Kate Kent", -3, 5, 0x05},
      {"Len Lowe", 30, 10, 0x00},       // not enabled
      {"Ned North", 30, 21, 0x01},      // above the cut-off
      {"Pete Pratt", 49, 10, 0x01},     // renewed: both flags cleared
      {"Walt Webb", 0, 5, 0x05},        // at the cut-off, de-rated
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Must come before the lookups below, since operator[] would insert a blank record for a
    // missing name and compare that instead.
    ASSERT_EQ(after.count(row.name), 1u);
    EXPECT_EQ(after[row.name].credit, row.credit);
    EXPECT_EQ(after[row.name].security, row.security);
    EXPECT_EQ(after[row.name].flags[0], row.flagsA);
  }

  // What make demo then shows: the changed users, the notices, the log.
  ProcessResult changes = demo.Inspect({"changes"});
  EXPECT_EQ(changes.exitCode, 0) << changes.err;
  EXPECT_NE(changes.out.find("Hal Hunt"), std::string::npos) << changes.out;
  // Len is not enabled, so the night leaves his record alone and the list of changes must not name
  // him.
  EXPECT_EQ(changes.out.find("Len Lowe"), std::string::npos) << changes.out;
  ProcessResult messages = demo.Inspect({"messages", "--text"});
  EXPECT_EQ(messages.exitCode, 0) << messages.err;
  EXPECT_NE(messages.out.find("Your access level has been reduced"), std::string::npos) << messages.out;
  EXPECT_NE(messages.out.find("Dear Dan,"), std::string::npos) << messages.out;
  ProcessResult log = demo.Inspect({"log"});
  EXPECT_EQ(log.exitCode, 0) << log.err;
  EXPECT_NE(log.out.find("Hal Hunt has been de-rated."), std::string::npos) << log.out;
}

// Runs the generator alone and leaves the exit code to the caller, for tests that expect it to
// refuse.
ProcessResult SampleBbs(const std::vector<std::string>& args) {
  return testing_support::RunProcess((kBinaries / "tolvane-sample-bbs").string(), args, {});
}

TEST(SampleBbs, Ra2SampleHoldsTheSameUsersInRa2Files) {
  testing_support::TempDir one, two;
  ASSERT_EQ(SampleBbs({one.path().string()}).exitCode, 0);
  ProcessResult made = SampleBbs({"--ra2", two.path().string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_NE(made.out.find("Sample RA 2.x BBS"), std::string::npos) << made.out;
  const fs::path ra1 = one.path() / "c" / "Ra", ra2 = two.path() / "c" / "Ra";
  testing_support::Bytes config = testing_support::ReadFile(ra2 / "Config.Ra");
  ASSERT_EQ(config.size(), 6331u);
  // Both name their RA directory as the system path, where no USERON.BBS is.
  for (const fs::path& ra : {ra1, ra2}) {
    testing_support::Bytes c = testing_support::ReadFile(ra / "Config.Ra");
    // The same offset is read in both layouts although the files differ in size: byte 1056 is the
    // length, 6 here, and the text starts at 1057.
    EXPECT_EQ(std::string(c.begin() + 1057, c.begin() + 1057 + c[1056]), "C:\\RA\\") << ra;
    EXPECT_FALSE(fs::exists(ra / "USERON.BBS"));
  }
  testing_support::Bytes users1 = testing_support::ReadFile(ra1 / "MsgBase" / "Users.Bbs");
  testing_support::Bytes users2 = testing_support::ReadFile(ra2 / "MsgBase" / "Users.Bbs");
  // The record counts must agree, not the sizes: three users would take 474 bytes in one layout
  // and 3048 in the other.
  ASSERT_EQ(users1.size() / 158, users2.size() / 1016);
  ASSERT_EQ(users2.size() % 1016, 0u);
  for (std::size_t i = 0; i < users1.size() / 158; ++i) {
    SCOPED_TRACE(i);
    // Each subspan runs from record i to the end of its file, and the codec decodes the record at
    // its front. Records are paired by position, so the order of users must match too.
    bbs::UserRecord a = bbs::UserCodecFor(bbs::RaGeneration::kRa1).Decode(
        std::span<const std::uint8_t>(users1).subspan(i * 158));
    bbs::UserRecord b = bbs::UserCodecFor(bbs::RaGeneration::kRa2).Decode(
        std::span<const std::uint8_t>(users2).subspan(i * 1016));
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.credit, b.credit);
    // Compares the level as an unsigned 16-bit value, so that -1 from the first layout would equal
    // 65535 in the second.
    EXPECT_EQ(a.security & 0xFFFF, b.security);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.downloadKb, b.downloadKb);
    EXPECT_EQ(a.lastDate, b.lastDate);
  }
  testing_support::Bytes boards = testing_support::ReadFile(ra2 / "MESSAGES.RA");
  EXPECT_EQ(boards.size(), 4u * 224u);
}

TEST(SampleBbs, RefusesADirectoryThatIsNotEmptyUnlessForced) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.path() / "keep.txt", std::string("mine"));
  ProcessResult refused = SampleBbs({dir.path().string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("is not empty"), std::string::npos) << refused.err;
  // A refusal must come before anything is written.
  EXPECT_FALSE(fs::exists(dir.path() / "c"));

  ASSERT_EQ(SampleBbs({"--force", dir.path().string()}).exitCode, 0);
  // A forced copy is fresh: what a night left in the old one is gone.
  const fs::path left = dir.path() / "c" / "Ra" / "Tolvane.dat";
  // Stands in for the state file a night leaves. If it survived, the first night on the new tree
  // could be refused as too soon after the last.
  testing_support::WriteFile(left, std::string());
  ASSERT_EQ(SampleBbs({"--ra2", "--force", dir.path().string()}).exitCode, 0);
  EXPECT_FALSE(fs::exists(left));
  // The size of the second layout's configuration shows that the earlier tree was replaced, not
  // kept.
  EXPECT_EQ(fs::file_size(dir.path() / "c" / "Ra" / "Config.Ra"), 6331u);
  EXPECT_TRUE(fs::exists(dir.path() / "keep.txt"));

  ProcessResult help = SampleBbs({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--ra2"), std::string::npos);
  EXPECT_NE(help.out.find("--force"), std::string::npos);
  // A bad option gives 2, distinct from the 1 of a refusal, even though this directory is not
  // empty either.
  EXPECT_EQ(SampleBbs({"--bogus", dir.path().string()}).exitCode, 2);
  ProcessResult version = SampleBbs({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "tolvane-sample-bbs v1.1\n");
}

// The tree the README sets up: drive C: written straight into a directory, the system
// directory named as a host path, and the README's preview and night on it.
TEST(SampleBbs, DriveWritesTheTreeTheReadmeDescribes) {
  testing_support::TempDir dir;
  // Neither level exists yet, so the generator has to create the whole path.
  const fs::path srv = dir.path() / "srv" / "bbs";
  ProcessResult made = SampleBbs({"--drive", srv.string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_TRUE(fs::exists(srv / "Ra" / "Config.Ra"));
  EXPECT_FALSE(fs::exists(srv / "c"));
  // RA is a host path here, spelled in capitals while the directory on disk is Ra. The drive entry
  // is still needed for the C: paths inside the configuration.
  const std::map<std::string, std::string> env{{"RA", (srv / "RA").string()}, {"TOLVANE_DRIVE_C", srv.string()}};
  // Shared by the preview and the night, so that both judge the same run.
  const std::vector<std::string> options = {"/EA,1", "/WA,2", "/LA,3", "/C20", "/R5", "/D10", "/M1"};
  std::vector<std::string> preview = {"preview"};
  preview.insert(preview.end(), options.begin(), options.end());
  ProcessResult looked = testing_support::RunProcess((kBinaries / "tolvane-inspect").string(), preview, env);
  EXPECT_EQ(looked.exitCode, 0) << looked.err;
  EXPECT_EQ(looked.out.find("would end with exit code"), std::string::npos) << looked.out;
  // Runs after the preview on the same tree, so its success also shows that previewing does not
  // count as a night.
  ProcessResult night = testing_support::RunProcess(TOLVANE_BINARY, options, env);
  EXPECT_EQ(night.exitCode, 0) << night.out << night.err;
  // A second --drive replaces the sample's own tree only.
  testing_support::WriteFile(srv / "keep.txt", std::string("mine"));
  // The sample's own tree is no exception: without --force, a directory with anything in it is
  // refused.
  EXPECT_EQ(SampleBbs({"--drive", srv.string()}).exitCode, 1);
  ASSERT_EQ(SampleBbs({"--drive", "--force", srv.string()}).exitCode, 0);
  EXPECT_FALSE(fs::exists(srv / "Ra" / "Tolvane.dat"));
  EXPECT_TRUE(fs::exists(srv / "keep.txt"));
}

}  // namespace
