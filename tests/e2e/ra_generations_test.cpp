// The two RA generations through the built binary: a user file that does not fit the
// generation CONFIG.RA shows is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bbs/bytes.h"
#include "e2e/tree_snapshot.h"
#include "support/bbs_fixture.h"
#include "support/real_files.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ConfigFields;
using testing_support::FixtureBbs;
using testing_support::ReadFile;
using testing_support::TreeSnapshot;
using testing_support::UserFields;
using testing_support::WriteFile;

// Each test lays out a temporary BBS, runs the built binary on it through Night and checks the
// exit code, the two output streams and the files left behind. The size given to CONFIG.RA picks
// the generation: 3191 bytes for RA 1.x, kRa2ConfigBytes for 2.x. USERS.BBS is then sized to fit
// that generation, the other one or both. Where a refusal must leave the tree alone, the snapshot
// is taken after the last input file is written and before the run. The arguments name no message
// board, so no MESSAGES.RA is needed.
const std::vector<std::string> kArgs = {"/EA,1", "/WA,2", "/LA,3", "/Q"};
const std::string kMarker = "\u25A0";

// Every line gets the marker in front and every group a blank line after it, so {{" A", " B"}, {"
// C"}} becomes the heading, A and B together, a blank line, C and a blank line. The space after
// the marker belongs to the caller's text.
std::string Report(const std::vector<std::vector<std::string>>& groups) {
  std::string out = "\n" + kMarker + " Tolvane subscription accounting v1.1 \n\n";
  for (const auto& group : groups) {
    for (const auto& line : group) out += kMarker + line + "\n";
    out += "\n";
  }
  return out;
}

// CONFIG.RA of `size` bytes naming the fixture's directories.
void WriteConfigOfSize(FixtureBbs& bbs, std::size_t size) {
  ConfigFields c;
  c.size = size;
  bbs.WriteConfig(c);
}

// The map is taken by value, so RA is added to a copy and replaces an RA the caller put there;
// other entries, such as a drive mapping, go through unchanged.
testing_support::ProcessResult Night(const fs::path& ra, std::map<std::string, std::string> env = {}) {
  env["RA"] = ra.string();
  return testing_support::RunProcess(TOLVANE_BINARY, kArgs, env);
}

// Bit 0x01 of the first flag byte is the flag that /EA,1 names; without it the user would not be
// accounted and no debit could be seen.
UserFields Enabled(std::string name, std::int16_t credit) {
  UserFields u;
  u.name = std::move(name);
  u.credit = credit;
  u.flags = {0x01, 0, 0, 0};
  return u;
}

// A USERS.BBS of `bytes` bytes: whole 158-byte records of enabled users, then zeros.
Bytes Ra1UsersOfSize(std::size_t bytes) {
  std::vector<UserFields> users;
  // The division drops a remainder: 474 bytes give 3 records, 80264 give 508. A credit of 30 is
  // well above the /WA,2 limit, so a night only takes one day off.
  for (std::size_t i = 0; i < bytes / 158; ++i) users.push_back(Enabled("USER " + std::to_string(i), 30));
  Bytes b = testing_support::MakeUserFile(users);
  // Pads up to the asked size when it is not a multiple of 158; for an exact multiple it changes
  // nothing.
  b.resize(bytes, 0);
  return b;
}

struct Misfit {
  const char* what;
  std::size_t configSize;
  Bytes users;
  std::string errorLine;  // after "Tolvane: <host path of USERS.BBS>: "
};

// Each refusal: the report for 15, one standard error line naming the file, its size and
// the generation, and not a byte changed (a USERS.$$$ of an earlier night included).
TEST(RaGenerations, AUserFileThatDoesNotFitIsRefusedWithNothingWritten) {
  // Each size fits one generation only: 474 is 3 * 158 but less than one 1016-byte record, while
  // 2032 is 2 * 1016 and leaves 136 over when divided by 158.
  const std::vector<Misfit> cases = {
      {"RA 2.x CONFIG.RA, 158-byte records", testing_support::kRa2ConfigBytes, Ra1UsersOfSize(3 * 158),
       "474 bytes are not a whole number of the 1016-byte user records of the RA 2.x system CONFIG.RA "
       "describes (they would be whole 158-byte RA 1.x records)"},
      {"RA 1.x CONFIG.RA, 1016-byte records", 3191, Bytes(2 * 1016, 0x20),
       "2032 bytes are whole 1016-byte RA 2.x user records, not the 158-byte records of the RA 1.x "
       "system CONFIG.RA describes"},
  };
  for (const Misfit& m : cases) {
    SCOPED_TRACE(m.what);
    FixtureBbs bbs;
    WriteConfigOfSize(bbs, m.configSize);
    WriteFile(bbs.msgBase / "USERS.BBS", m.users);
    WriteFile(bbs.msgBase / "USERS.$$$", std::string("an earlier night's"));
    WriteFile(bbs.root / "Tolvane.dat", Bytes{});
    // Has to follow the last WriteFile, or the test's own files would count as changes made by the
    // night.
    const auto before = TreeSnapshot(bbs.dir.path());
    auto r = Night(bbs.root);
    EXPECT_EQ(r.exitCode, 15);
    EXPECT_EQ(r.err, "Tolvane: " + (bbs.msgBase / "USERS.BBS").string() + ": " + m.errorLine + "\n");
    EXPECT_TRUE(TreeSnapshot(bbs.dir.path()) == before) << "a file changed";
  }
}

// 1016 bytes are six 158-byte records and 68 bytes over. The arguments include /Q, so this also
// shows that the report reaches the screen output on a quiet night.
TEST(RaGenerations, TheReportForAUserFileOfAnotherGeneration) {
  FixtureBbs bbs;
  WriteConfigOfSize(bbs, 3191);
  WriteFile(bbs.msgBase / "USERS.BBS", Bytes(1016, 0));
  auto r = Night(bbs.root);
  EXPECT_EQ(r.exitCode, 15);
  EXPECT_EQ(r.out, Report({{" Error; USERS.BBS does not fit this RA version!"},
                           {" CONFIG.RA shows an RA 1.x system, but USERS.BBS",
                            " is 1016 bytes, which are not whole RA 1.x user",
                            " records.  Tolvane has changed nothing in it."},
                           {" Make sure CONFIG.RA and USERS.BBS belong to the", " same RA installation and re-run."}}));
}

// 80,264 bytes are 508 records of 158 bytes and 79 of 1016: CONFIG.RA decides.
TEST(RaGenerations, ASizeThatFitsBothIsTakenAsTheGenerationConfigShows) {
  // 80264 is the least common multiple of 158 and 1016, so the file size alone cannot settle the
  // generation in either round.
  for (bool ra2 : {false, true}) {
    SCOPED_TRACE(ra2 ? "RA 2.x" : "RA 1.x");
    FixtureBbs bbs;
    WriteConfigOfSize(bbs, ra2 ? testing_support::kRa2ConfigBytes : 3191);
    Bytes users = Ra1UsersOfSize(80264);
    if (ra2) {
      std::vector<testing_support::Ra2UserFields> records(79);
      // The same flag and credit as Enabled gives, so both generations expect 29 after the night.
      for (auto& u : records) u.flags = {0x01, 0, 0, 0}, u.credit = 30;
      users = testing_support::MakeRa2UserFile(records);
    }
    WriteFile(bbs.msgBase / "USERS.BBS", users);
    auto r = Night(bbs.root);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const Bytes after = ReadFile(bbs.msgBase / "USERS.BBS");
    // Stops the test before the reads below if the night left a file of another length.
    ASSERT_EQ(after.size(), users.size());
    // The second record, debited at its generation's offset and width.
    if (ra2) {
      // The second 2.x record starts at 1016 and its credit is 32 bits wide at offset 440; in the
      // 1.x branch the record starts at 158 and the credit is 16 bits at offset 124.
      EXPECT_EQ(bbs::GetS32le(after, 1016 + 440), 29);
    } else {
      EXPECT_EQ(bbs::GetS16le(after, 158 + 124), 29);
    }
  }
}

TEST(RaGenerations, TheRealRa2ConfigWithRa1RecordsIsRefused) {
  std::optional<Bytes> config = testing_support::RealBbsFile("CONFIG.RA");
  if (!config) GTEST_SKIP() << testing_support::kNoRealFiles;
  // Its message base path is E:\BBS\MSG\.
  FixtureBbs bbs;
  // TOLVANE_DRIVE_E maps E: to this directory, so the path inside the real CONFIG.RA leads to msg.
  // The fixture's own msgBase plays no part here, and the error line must name the host path under
  // msg.
  const fs::path drive = bbs.dir.path() / "e", msg = drive / "BBS" / "MSG";
  fs::create_directories(msg);
  WriteFile(bbs.root / "CONFIG.RA", *config);
  WriteFile(msg / "USERS.BBS", Ra1UsersOfSize(2 * 158));
  WriteFile(bbs.root / "Tolvane.dat", Bytes{});
  const auto before = TreeSnapshot(bbs.dir.path());
  auto r = Night(bbs.root, {{"TOLVANE_DRIVE_E", drive.string()}});
  EXPECT_EQ(r.exitCode, 15) << r.out << r.err;
  EXPECT_EQ(r.err, "Tolvane: " + (msg / "USERS.BBS").string() +
                       ": 316 bytes are not a whole number of the 1016-byte user records of the RA 2.x "
                       "system CONFIG.RA describes (they would be whole 158-byte RA 1.x records)\n");
  EXPECT_TRUE(TreeSnapshot(bbs.dir.path()) == before) << "a file changed";
}

}  // namespace
