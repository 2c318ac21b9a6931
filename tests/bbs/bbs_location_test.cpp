#include "bbs/bbs_location.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "run/night.h"
#include "support/end_code.h"
#include "support/bbs_fixture.h"
#include "support/fake_platform.h"

namespace {

using testing_support::FakePlatform;

using testing_support::EndCode;

struct Location {
  FakePlatform fake;
  bbs::BbsLocation where;
  // Loads with RA set to ra (unset when none); the exit code, or -1 when it returned.
  int Load(std::optional<std::string> ra) {
    if (ra) fake.env["RA"] = *ra;
    platform::Result<bbs::BbsLocation> loaded = bbs::LoadSystemConfig(fake, fake);
    if (loaded.Ok()) where = loaded.Value();
    return EndCode(loaded);
  }
  // The program on a valid command line with RA set to ra: its ending shown as it shows it.
  int Run(std::optional<std::string> ra) {
    if (ra) fake.env["RA"] = *ra;
    return run::RunProgram(fake, {"/EA,1", "/WA,2", "/LA,3", "/Q"});
  }
  // The file a night at this location creates as its activity log with the given name.
  std::string NightLog(const std::string& logName = "Tolvane.log") {
    fake.Put(where.config.msgBasePath + "USERS.BBS", {});
    run::NightPlan plan{{}, where.bbsDirectory, where.config};
    plan.options.logName = logName;
    run::Night night(fake, plan);
    if (night.Prepare()) return "(the night ended)";
    auto created = std::find_if(fake.log.rbegin(), fake.log.rend(),
                                [](const std::string& op) { return op.rfind("Create ", 0) == 0; });
    return created == fake.log.rend() ? "(none)" : created->substr(7);
  }
};

TEST(BbsLocation, SystemDirectoryFromRa) {
  struct D {
    std::string ra, directory;
  };
  // These two lengths surround the limit of 79 characters for the directory. With 78 the separator
  // still fits and makes 79; with 79 it is left out, and the file name then follows the last x
  // directly.
  const std::string x78(78, 'x'), x79(79, 'x');
  const std::vector<D> cases = {
      {"C:\\RA", "C:\\RA\\"},
      {"C:\\RA\\", "C:\\RA\\"},
      {"C:", "C:\\"},
      {"D:\\B", "D:\\B\\"},
      {" C:\\My RA ", " C:\\My RA \\"},  // verbatim, blanks included
      {"/srv/bbs", "/srv/bbs\\"},
      {x78, x78 + "\\"},
      {x79, x79},                          // no room left for the separator
      {x79 + "\\", x79},                   // cut first, then tested
      {std::string(120, 'y'), std::string(79, 'y')},
  };
  for (const D& c : cases) {
    SCOPED_TRACE(c.ra);
    Location t;
    // CONFIG.RA exists only under the expected directory, so a directory built in another way
    // would already fail to load.
    t.fake.Put(c.directory + "CONFIG.RA", testing_support::MakeConfig({}));
    EXPECT_EQ(t.Load(c.ra), -1);
    EXPECT_EQ(t.where.bbsDirectory, c.directory);
    EXPECT_EQ(t.NightLog(), FakePlatform::Key(c.directory + "Tolvane.log"));
  }
}

TEST(BbsLocation, ReadsConfigOnceWithReadAndWriteAccessAndNamesTheLog) {
  Location t;
  testing_support::ConfigFields fields;
  fields.msgBasePath = "C:\\RA\\MSG";
  fields.sysopName = "Sam";
  t.fake.Put("C:\\RA\\CONFIG.RA", testing_support::MakeConfig(fields));
  EXPECT_EQ(t.Load("C:\\RA"), -1);
  EXPECT_EQ(t.where.config.msgBasePath, "C:\\RA\\MSG");  // used as stored, no separator added
  EXPECT_EQ(t.where.config.sysopName, "Sam");
  // The exact trace shows one open, one read and one close. The plain Open, as opposed to
  // OpenForReading, is the one that asks for write access too.
  EXPECT_EQ(t.fake.log, (std::vector<std::string>{"Open C:\\RA\\CONFIG.RA", "Read C:\\RA\\CONFIG.RA",
                                                  "Close C:\\RA\\CONFIG.RA"}));
  EXPECT_TRUE(t.fake.open.empty());
  EXPECT_TRUE(t.fake.consoleOutput.empty());
  EXPECT_EQ(t.NightLog("night.log"), "C:\\RA\\NIGHT.LOG");
}

TEST(BbsLocation, ShortEmptyAndLongConfigFiles) {
  for (std::size_t size : {std::size_t{1056}, std::size_t{1100}, std::size_t{3191}, std::size_t{4000},
                           std::size_t{6330}, std::size_t{6331}, std::size_t{7000}}) {
    SCOPED_TRACE(size);
    Location t;
    auto bytes = testing_support::MakeConfig({"T\\", "M\\", "Board", "Sysop", 1, 2, 3, "", 3191});
    bytes.resize(size, 0xEE);
    t.fake.Put("C:\\RA\\CONFIG.RA", bytes);
    EXPECT_EQ(t.Load("C:\\RA"), -1);
    for (std::size_t i = 0; i < bbs::kConfigImageSize; ++i)
      ASSERT_EQ(t.where.config.image[i], i < size ? bytes[i] : 0) << i;
    EXPECT_EQ(t.where.config.msgBasePath, "M\\");
    // Both directories held, the names after them not: read as empty.
    EXPECT_EQ(t.where.config.systemName, size > 1258 ? "Board" : "");
    // The whole file is measured, not only the image kept of it.
    EXPECT_EQ(t.where.config.generation, size >= 6331 ? bbs::RaGeneration::kRa2 : bbs::RaGeneration::kRa1);
  }
}

// A file that ends before the end of the message base directory is refused with the
// report for CONFIG.RA, and a line with its size; no path is read past its end.
TEST(BbsLocation, AConfigCutShortBeforeTheDirectoriesIsRefused) {
  for (std::size_t size : {std::size_t{0}, std::size_t{900}, std::size_t{1055}}) {
    SCOPED_TRACE(size);
    Location t;
    auto bytes = testing_support::MakeConfig({"T\\", "M\\", "Board", "Sysop", 1, 2, 3, "", 3191});
    bytes.resize(size);
    t.fake.Put("C:\\RA\\CONFIG.RA", bytes);
    t.fake.env["RA"] = "C:\\RA";
    platform::Result<bbs::BbsLocation> r = bbs::LoadSystemConfig(t.fake, t.fake);
    ASSERT_FALSE(r.Ok());
    EXPECT_EQ(r.TheEnding().code, 2);
    EXPECT_EQ(r.TheEnding().name, platform::EndingName::kNoConfig);
    EXPECT_EQ(r.TheEnding().errorLine, "C:\\RA\\CONFIG.RA is " + std::to_string(size) +
                                           " bytes; it must hold at least 1,056 bytes, to the end of the "
                                           "message base directory");
    EXPECT_TRUE(t.fake.open.empty());
  }
}

TEST(BbsLocation, ReportsForRaAndConfig) {
  const std::string marker = "\xE2\x96\xA0";
  const std::string banner = "\n" + marker + " Tolvane subscription accounting v1.1 \n\n";
  {
    Location unset;
    EXPECT_EQ(unset.Run(std::nullopt), 1);
    EXPECT_EQ(unset.fake.consoleOutput,
              banner + marker + " Error; Could not find system path!\n" + marker +
                  " Environment variable RA not set.\n\n" + marker + " i.e. SET RA=C:\\RA\n\n");
    // Nothing but the line on standard error that follows the report.
    EXPECT_EQ(unset.fake.log, std::vector<std::string>{"WriteErrorLine Tolvane: RA is not set"});
    EXPECT_EQ(unset.fake.sounds.size(), 1u);
    Location empty;
    EXPECT_EQ(empty.Run(""), 1);
    // Unset and empty share exit code 1 and the console report; only the line on standard error
    // differs.
    EXPECT_EQ(empty.fake.consoleOutput, unset.fake.consoleOutput);
    EXPECT_EQ(empty.fake.errorLines, std::vector<std::string>{"Tolvane: RA is set but empty"});
  }
  {
    Location missing;
    // A configuration in another directory shows that the program looks nowhere but in the
    // directory RA names.
    missing.fake.Put("C:\\OTHER\\CONFIG.RA", {});
    EXPECT_EQ(missing.Run("C:\\RA"), 2);
    EXPECT_EQ(missing.fake.consoleOutput,
              banner + marker + " Error; Could not find system directory!\n\n" + marker +
                  " Environment Variable RA set incorectly,\n" + marker +
                  " or could not find CONFIG.RA in RA directory.\n\n" + marker +
                  " i.e. SET RA=C:\\RA\n\n");
    EXPECT_EQ(missing.fake.sounds.size(), 1u);
    Location readOnly;
    // The file is there, but it is opened for writing as well, so being read-only ends the run
    // with code 2 just as a missing file does.
    readOnly.fake.Put("C:\\RA\\CONFIG.RA", testing_support::MakeConfig({}), true);
    EXPECT_EQ(readOnly.Run("C:\\RA"), 2);
    EXPECT_EQ(readOnly.fake.consoleOutput, missing.fake.consoleOutput);
    // Standard error tells the two apart.
    EXPECT_EQ(missing.fake.errorLines,
              std::vector<std::string>{"Tolvane: RA is C:\\RA; C:\\RA\\CONFIG.RA does not exist"});
    EXPECT_EQ(readOnly.fake.errorLines,
              std::vector<std::string>{"Tolvane: RA is C:\\RA; C:\\RA\\CONFIG.RA is read-only"});
  }
}

// The night takes on the BBS owner's identity before its first operation on a BBS
// file; a change that fails ends there with its error number, and a root night on
// files others may change ends with 18 once CONFIG.RA is read, before anything else.
TEST(BbsLocation, BecomesTheOwnerFirstAndStaysRootOnlyOnRootsFiles) {
  {
    Location t;
    t.fake.Put("C:\\RA\\CONFIG.RA", testing_support::MakeConfig({}));
    EXPECT_EQ(t.Load("C:\\RA"), -1);
    EXPECT_EQ(t.fake.runAsOwnerAt, 0u);
  }
  {
    Location t;
    t.fake.Put("C:\\RA\\CONFIG.RA", testing_support::MakeConfig({}));
    t.fake.runAsOwnerError = EPERM;
    EXPECT_EQ(t.Run("C:\\RA"), EPERM);
    // Nothing opened: the one line on standard error and the error number.
    EXPECT_EQ(t.fake.log, std::vector<std::string>{
                              "WriteErrorLine Tolvane: error 1 (Operation not permitted) becoming the owner of C:\\RA\\"});
    EXPECT_TRUE(t.fake.consoleOutput.empty());
  }
  {
    Location t;
    t.fake.Put("C:\\RA\\CONFIG.RA", testing_support::MakeConfig({}));
    t.fake.rootOnlyProblem = "/srv/bbs/msg belongs to user bbs";
    EXPECT_EQ(t.Run("C:\\RA"), 18);
    EXPECT_EQ(t.fake.log, (std::vector<std::string>{"Open C:\\RA\\CONFIG.RA", "Read C:\\RA\\CONFIG.RA",
                                                    "Close C:\\RA\\CONFIG.RA", "WriteErrorLine Tolvane: /srv/bbs/msg belongs to user bbs"}));
    EXPECT_NE(t.fake.consoleOutput.find("Tolvane will not run as root here!"), std::string::npos) << t.fake.consoleOutput;
  }
}

TEST(BbsLocation, AFailedReadOrCloseEndsWithItsErrorNumber) {
  for (const char* op : {"Read", "Close"}) {
    SCOPED_TRACE(op);
    Location t;
    t.fake.Put("C:\\RA\\CONFIG.RA", testing_support::MakeConfig({}));
    t.fake.failWhen = [op](const std::string& entry) {
      // Compares the start of the entry, so the operation fails whatever file it names. Once the
      // file has been opened, an error ends the run with its own number and not with code 2, whose
      // report would blame RA.
      return entry.rfind(op, 0) == 0 ? EIO : 0;
    };
    EXPECT_EQ(t.Run("C:\\RA"), EIO);
    EXPECT_TRUE(t.fake.consoleOutput.empty());  // no report, no beep
    EXPECT_TRUE(t.fake.sounds.empty());
  }
}

}  // namespace
