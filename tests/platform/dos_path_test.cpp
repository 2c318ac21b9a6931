/*
 * Checks how ResolveDosName turns a DOS-style name into a host path, with the environment and the
 * directory listings supplied by the test instead of a real disk. Tree keeps both as maps and
 * hands the resolver lambdas over them: a drive letter is looked up as a variable, then each
 * component is matched against the listing of the directory found so far. The last test adds a
 * further callable that says whether a path exists, which saves listings.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <map>

namespace platform {
namespace {

struct Tree {
  std::map<std::string, std::vector<std::string>> dirs;
  std::map<std::string, std::string> env;
  // Directories in the order they were asked for. The push comes before the lookup, so failed
  // listings are recorded too.
  std::vector<std::string> listed;

  std::optional<std::string> Resolve(std::string_view name) {
    return ResolveDosName(
        name,
        [this](const std::string& n) -> std::optional<std::string> {
          auto it = env.find(n);
          if (it == env.end()) return std::nullopt;
          return it->second;
        },
        [this](const std::string& d) -> std::optional<std::vector<std::string>> {
          listed.push_back(d);
          auto it = dirs.find(d);
          if (it == dirs.end()) return std::nullopt;
          return it->second;
        });
  }
};

TEST(DosPath, ResolvesEachComponentIgnoringCase) {
  Tree t;
  t.env["TOLVANE_DRIVE_C"] = "/srv/dosc";
  t.dirs["/srv/dosc"] = {"ra", "other"};
  t.dirs["/srv/dosc/ra"] = {"MsgBase", "users.bbs", "Config.Ra"};
  t.dirs["/srv/dosc/ra/MsgBase"] = {"msghdr.bbs"};
  // Names with neither a drive nor a leading separator start from this listing: bbs finds Bbs
  // here, then USERS.bbs is found under the key Bbs.
  t.dirs[""] = {"Bbs"};
  t.dirs["Bbs"] = {"USERS.bbs"};
  t.dirs["/"] = {"srv"};
  // Dosc differs in case from the drive's value on purpose. The value is used as it stands, so C:
  // names give /srv/dosc, while a host path is matched from the root and gives /srv/Dosc.
  t.dirs["/srv"] = {"Dosc"};
  t.dirs["/srv/Dosc"] = {"CONFIG.RA"};
  struct Case {
    const char* name;
    const char* host;
  } cases[] = {
      {"C:\\RA\\USERS.BBS", "/srv/dosc/ra/users.bbs"},
      {"c:/ra/config.ra", "/srv/dosc/ra/Config.Ra"},
      {"C:\\RA\\\\MSGBASE//MSGHDR.BBS", "/srv/dosc/ra/MsgBase/msghdr.bbs"},  // repeated separators
      {"C:RA\\USERS.BBS", "/srv/dosc/ra/users.bbs"},                          // drive-relative
      {"C:\\RA\\USERS.$$$", "/srv/dosc/ra/USERS.$$$"},                        // new file: as given
      {"C:\\NEW\\X.DAT", "/srv/dosc/NEW/X.DAT"},                              // missing directory
      {"bbs\\users.BBS", "Bbs/USERS.bbs"},                                    // relative to the cwd
      {"/srv/dosc\\config.ra", "/srv/Dosc/CONFIG.RA"},                        // absolute host path
      {"\\SRV\\DOSC\\", "/srv/Dosc"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.Resolve(c.name), std::optional<std::string>(c.host)) << c.name;
}

TEST(DosPath, ExactSpellingWinsAndAmbiguityKeepsTheGivenOne) {
  Tree t;
  t.dirs[""] = {"users.bbs", "USERS.BBS", "Users.Bbs", "a.txt", "A.TXT"};
  // The exact entry is last of three that match without case, so taking the first match would fail
  // here.
  EXPECT_EQ(t.Resolve("Users.Bbs"), "Users.Bbs");
  EXPECT_EQ(t.Resolve("USERS.BBS"), "USERS.BBS");
  // Two entries differ only in case and neither is exact: no guess.
  EXPECT_EQ(t.Resolve("a.Txt"), "a.Txt");
}

TEST(DosPath, UnmappedOrEmptyDriveIsNoPath) {
  Tree t;
  t.env["TOLVANE_DRIVE_D"] = "";
  EXPECT_EQ(t.Resolve("C:\\RA\\USERS.BBS"), std::nullopt);
  EXPECT_EQ(t.Resolve("d:\\USERS.BBS"), std::nullopt);
  EXPECT_EQ(DriveLetterOf("c:\\x"), 'C');
  // Zero means no drive: a digit is no letter, and in "/c:" the colon is not the second character.
  EXPECT_EQ(DriveLetterOf("1:\\x"), 0);
  EXPECT_EQ(DriveLetterOf("/c:"), 0);
}

// On a drive, ".." never climbs above the drive's root and "." is no component, so a
// name from CONFIG.RA cannot leave the drive's directory; a host path keeps its "..".
TEST(DosPath, DotDotStaysInsideTheDrive) {
  Tree t;
  t.env["TOLVANE_DRIVE_C"] = "/srv/dosc";
  t.dirs["/srv/dosc"] = {"RA", "OUTSIDE"};
  t.dirs["/srv/dosc/RA"] = {"MSGBASE"};
  t.dirs["/srv/dosc/OUTSIDE"] = {"MSGBASE"};
  t.dirs["/srv/dosc/OUTSIDE/MSGBASE"] = {"USERS.BBS"};
  // In the fourth row ra is entered and left again, two more ".." are dropped at the root, and
  // ra\msgbase is then entered from there. The last row names no drive, so its ".." stays while
  // "." still goes.
  struct Case {
    const char* name;
    const char* host;
  } cases[] = {
      {"C:\\..\\..\\OUTSIDE\\MSGBASE\\", "/srv/dosc/OUTSIDE/MSGBASE"},
      {"C:\\..\\..\\OUTSIDE\\MSGBASE\\USERS.BBS", "/srv/dosc/OUTSIDE/MSGBASE/USERS.BBS"},
      {"C:..\\RA\\.\\MSGBASE\\", "/srv/dosc/RA/MSGBASE"},
      {"c:\\ra\\..\\..\\..\\ra\\msgbase", "/srv/dosc/RA/MSGBASE"},
      {"C:\\RA\\MSGBASE\\..\\..", "/srv/dosc"},
      {"C:\\.\\.\\RA", "/srv/dosc/RA"},
      {"../x/./y", "../x/y"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.Resolve(c.name), std::optional<std::string>(c.host)) << c.name;
}

TEST(DosPath, StopsListingBelowAMissingDirectory) {
  Tree t;
  t.dirs[""] = {};
  EXPECT_EQ(t.Resolve("a\\b\\c\\d"), "a/b/c/d");
  // The directory a is asked for although its parent does not list it. That lookup fails, so c and
  // d are appended as given without asking for a/b or a/b/c.
  EXPECT_EQ(t.listed, (std::vector<std::string>{"", "a"}));
}

}  // namespace
}  // namespace platform

namespace {

TEST(DosPathFastPath, AnExactSpellingOnDiskIsTakenWithoutListing) {
  int listings = 0;
  auto list = [&](const std::string&) -> std::optional<std::vector<std::string>> {
    ++listings;
    // This listing answers for whatever directory is asked, so the resulting path could not reveal
    // a needless listing; the count does.
    return std::vector<std::string>{"Msg", "users.bbs"};
  };
  auto env = [](const std::string&) -> std::optional<std::string> { return "/srv/c"; };
  auto exists = [](const std::string& path) { return path == "/srv/c/RA" || path == "/srv/c/RA/Msg"; };
  // RA and Msg exist as spelled; USERS.BBS is found through the listing of its directory.
  EXPECT_EQ(platform::ResolveDosName("C:\\RA\\Msg\\USERS.BBS", env, list, exists),
            std::optional<std::string>("/srv/c/RA/Msg/users.bbs"));
  EXPECT_EQ(listings, 1);
}

}  // namespace
