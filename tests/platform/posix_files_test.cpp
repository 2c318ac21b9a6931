/*
 * Runs PosixFiles on real files below a temporary directory that TOLVANE_DRIVE_Q maps to drive Q,
 * then looks at the host's side to see what a DOS name really reached. A failing call answers
 * kNoFile, false, -1 or an empty optional, and LastError() then gives the code, operation and
 * path, so it is read right after the call. The second fixture also fixes the umask, for the tests
 * of links, special files, locks, owners and stamps. Environment, time zone and umask belong to
 * the whole process, so these tests cannot share one process in parallel.
 */
#include "platform/posix/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <utime.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "support/bbs_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A view without a copy: the characters must outlive the span, as the literals passed here do. A
// literal's closing NUL is not counted, so "new" is 3 bytes.
std::span<const std::uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Directory iteration has no defined order; sorting lets the tests compare against a fixed list.
// Subdirectories are included, which is why MsgBase turns up in the expected names.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class PosixFilesTest : public ::testing::Test {
 protected:
  // R is cleared so that a value from outside or from an earlier test cannot map the drive that
  // has to stay unmapped.
  void SetUp() override {
    fs::create_directories(tmp.path() / "Ra" / "MsgBase");
    ::setenv("TOLVANE_DRIVE_Q", tmp.path().c_str(), 1);
    ::unsetenv("TOLVANE_DRIVE_R");
  }
  void TearDown() override { ::unsetenv("TOLVANE_DRIVE_Q"); }
  fs::path At(const std::string& rel) { return tmp.path() / rel; }
  // One Read from the current position, at most 256 bytes, and the file stays open. A failure
  // becomes a text that no expected content equals, so the comparison reports it.
  std::string Slurp(File f) {
    std::uint8_t buf[256];
    long n = files.Read(f, buf);
    return n < 0 ? "<fail>" : std::string(buf, buf + n);
  }

  TempDir tmp;
  PosixFiles files;
};

TEST_F(PosixFilesTest, OpensThroughTheDriveMapInAnyCaseAndEitherSeparator) {
  WriteFile(At("Ra/MsgBase/msghdr.bbs"), std::string("hdr"));
  for (const char* name : {"Q:\\RA\\MSGBASE\\MSGHDR.BBS", "q:/ra/msgbase/msghdr.bbs", "Q:\\\\Ra//MsgBase\\msghdr.BBS"}) {
    File f = files.Open(name);
    ASSERT_NE(f, kNoFile) << name;
    EXPECT_EQ(Slurp(f), "hdr");
    EXPECT_TRUE(files.Close(f));
  }
  // A host path that names no drive works as it stands, also with backslashes.
  std::string host = tmp.path().string() + "\\RA\\msgbase\\MSGHDR.bbs";
  File f = files.OpenForReading(host);
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(Slurp(f), "hdr");
  files.Close(f);
}

TEST_F(PosixFilesTest, MissingFileAndUnmappedDriveFailWithTheirNames) {
  EXPECT_EQ(files.Open("Q:\\RA\\NOPE.BBS"), kNoFile);
  EXPECT_EQ(files.LastError().code, ENOENT);
  EXPECT_TRUE(files.LastError().Is(ErrorKind::kNotFound));
  EXPECT_EQ(files.LastError().operation, "opening");
  // The path is resolved as far as the disk allows: RA became Ra, while the missing last component
  // keeps the spelling it was given.
  EXPECT_EQ(files.LastError().path, (tmp.path() / "Ra/NOPE.BBS").string());

  EXPECT_EQ(files.Open("R:\\RA\\USERS.BBS"), kNoFile);
  EXPECT_EQ(files.LastError().code, ENOENT);
  // Without a mapping there is no host path to report, so the error carries the DOS name
  // unchanged.
  EXPECT_EQ(files.LastError().path, "R:\\RA\\USERS.BBS");
  EXPECT_EQ(files.Create("R:\\NEW.DAT"), kNoFile);
  EXPECT_EQ(files.FreeSpace("R:\\RA\\"), -1);
  ::setenv("TOLVANE_DRIVE_R", "", 1);
  EXPECT_EQ(files.FreeSpace("R:\\RA\\"), -1);
}

TEST_F(PosixFilesTest, ReadOnlyFileRefusesWritingCreatingAndDeletingEvenForRoot) {
  WriteFile(At("Ra/CONFIG.RA"), std::string("keep"));
  // The mode becomes 0444. The kernel lets root write in spite of that, so when the tests run as
  // root the refusals below must come from PosixFiles looking at the mode itself.
  fs::permissions(At("Ra/CONFIG.RA"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (::geteuid() != 0) GTEST_LOG_(INFO) << "not root: the kernel refuses too";

  EXPECT_EQ(files.Open("Q:\\RA\\config.ra"), kNoFile);
  EXPECT_EQ(files.LastError().code, EACCES);
  EXPECT_EQ(files.Create("Q:\\RA\\CONFIG.RA"), kNoFile);
  EXPECT_EQ(files.LastError().code, EACCES);
  EXPECT_EQ(files.LastError().operation, "creating");
  // On a POSIX host removing a name depends on the directory's permissions, not the file's.
  // Refusing here is therefore a rule PosixFiles adds, as DOS does for read-only files.
  EXPECT_FALSE(files.Delete("Q:\\RA\\CONFIG.RA"));
  EXPECT_EQ(files.LastError().code, EACCES);
  EXPECT_EQ(files.LastError().operation, "deleting");
  // The refused Create must not have emptied the file on its way to failing.
  EXPECT_EQ(ReadFile(At("Ra/CONFIG.RA")), Bytes({'k', 'e', 'e', 'p'}));

  // Reading it is allowed; a file that anyone may write is not read-only.
  File f = files.OpenForReading("Q:\\RA\\CONFIG.RA");
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(Slurp(f), "keep");
  files.Close(f);
  fs::permissions(At("Ra/CONFIG.RA"), fs::perms::others_write, fs::perm_options::add);
  f = files.Open("Q:\\RA\\CONFIG.RA");
  EXPECT_NE(f, kNoFile);
  files.Close(f);
}

TEST_F(PosixFilesTest, CreateKeepsTheSpellingOfAnExistingEntryAndEmptiesIt) {
  WriteFile(At("Ra/Tolvane.dat"), std::string("old content"));
  File f = files.Create("Q:\\RA\\TOLVANE.DAT");
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(files.Write(f, AsBytes("new")), 3);
  EXPECT_EQ(files.Size(f), 3);
  EXPECT_TRUE(files.Close(f));
  // One entry only: a second file TOLVANE.DAT beside Tolvane.dat would mean the existing spelling
  // was not found.
  EXPECT_EQ(Names(At("Ra")), (std::vector<std::string>{"MsgBase", "Tolvane.dat"}));
  EXPECT_EQ(ReadFile(At("Ra/Tolvane.dat")), Bytes({'n', 'e', 'w'}));

  // A new file takes the spelling the program gives.
  f = files.Create("Q:\\RA\\USERS.$$$");
  ASSERT_NE(f, kNoFile);
  files.Close(f);
  EXPECT_TRUE(fs::exists(At("Ra/USERS.$$$")));
}

// A directory text from CONFIG.RA may hold a NUL byte; the host would stop the name
// there and reach another file.
TEST_F(PosixFilesTest, ANameHoldingANulByteNamesNoFile) {
  WriteFile(At("Ra/CONFIG.RA"), std::string("keep"));
  // The string's length runs on past the NUL, but as a C string it would end at CONFIG.RA, which
  // exists.
  const std::string name = std::string("Q:\\RA\\CONFIG.RA") + '\0' + "USERS.$$$";
  EXPECT_EQ(files.Create(name), kNoFile);
  EXPECT_EQ(files.LastError().code, ENOENT);
  EXPECT_EQ(files.Open(name), kNoFile);
  EXPECT_FALSE(files.Delete(name));
  // Had the name been cut at the NUL, Create would have emptied this file and Delete removed it.
  EXPECT_EQ(ReadFile(At("Ra/CONFIG.RA")), Bytes({'k', 'e', 'e', 'p'}));
  EXPECT_EQ(Names(At("Ra")), (std::vector<std::string>{"CONFIG.RA", "MsgBase"}));
}

TEST_F(PosixFilesTest, ReadWriteSeekTruncateAndSync) {
  File f = files.Create("Q:\\RA\\MSGBASE\\MSGTXT.BBS");
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(files.Write(f, AsBytes("abcdef")), 6);
  // Writing left the position at 6, the end; going back to 2 leaves "cdef" to read.
  EXPECT_TRUE(files.Seek(f, 2));
  EXPECT_EQ(Slurp(f), "cdef");
  // The new length comes from the argument, not from the position, which the read moved to 6.
  EXPECT_TRUE(files.Truncate(f, 3));
  EXPECT_EQ(files.Size(f), 3);
  EXPECT_TRUE(files.Sync(f));
  EXPECT_TRUE(files.Close(f));

  // A file opened for reading refuses writes with the host's reason.
  f = files.OpenForReading("Q:\\RA\\MSGBASE\\MSGTXT.BBS");
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(files.Write(f, AsBytes("x")), -1);
  EXPECT_EQ(files.LastError().code, EBADF);
  EXPECT_EQ(files.LastError().operation, "writing");
  // The error of a call on an open file still names its host path, with MsgBase spelled as on
  // disk.
  EXPECT_EQ(files.LastError().path, At("Ra/MsgBase/MSGTXT.BBS").string());
  files.Close(f);
}

// A device is never opened by name, so the full disk comes from a descriptor of the test's.
TEST_F(PosixFilesTest, AFullDiskIsAFailedWrite) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // A plain descriptor is accepted as a File, and each write to /dev/full fails with ENOSPC
  // however much room the disk has. It is closed with ::close because PosixFiles did not open it.
  int f = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(f, 0);
  EXPECT_EQ(files.Write(f, AsBytes("data")), -1);
  EXPECT_EQ(files.LastError().code, ENOSPC);
  EXPECT_TRUE(files.LastError().Is(ErrorKind::kNoSpace));
  EXPECT_EQ(files.LastError().operation, "writing");
  EXPECT_EQ(files.WriteAt(f, 10, AsBytes("data")), -1);
  EXPECT_EQ(files.LastError().code, ENOSPC);
  ::close(f);
}

TEST_F(PosixFilesTest, ModificationTimeIsLocalWithEvenSeconds) {
  WriteFile(At("Ra/Tolvane.dat"), std::string("x"));
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 1990-03-07 09:05:03 UTC
  struct utimbuf times {636800703, 636800703};
  ASSERT_EQ(::utime(At("Ra/Tolvane.dat").c_str(), &times), 0);
  File f = files.Open("Q:\\RA\\TOLVANE.DAT");
  ASSERT_NE(f, kNoFile);
  // DOS stamps count seconds in steps of two, so 09:05:03 is rounded down to 09:05:02.
  EXPECT_EQ(files.ModificationTime(f), (DateTime{1990, 3, 7, 9, 5, 2}));
  ::setenv("TZ", "EST5", 1);
  ::tzset();
  // The same open file and the same stamp, now read five hours behind UTC: 9 becomes 4. The
  // conversion has to follow the zone at each call and not keep an earlier result.
  EXPECT_EQ(files.ModificationTime(f), (DateTime{1990, 3, 7, 4, 5, 2}));
  ::unsetenv("TZ");
  ::tzset();
  files.Close(f);
}

// Only the answer is checked, not what hiding changes on the host.
TEST_F(PosixFilesTest, AttributesSucceedOnExistingFilesOnly) {
  WriteFile(At("Ra/Tolvane.dat"), std::string("x"));
  EXPECT_TRUE(files.SetHidden("Q:\\RA\\TOLVANE.DAT"));
  EXPECT_FALSE(files.SetHidden("Q:\\RA\\NONE.DAT"));
  EXPECT_EQ(files.LastError().code, ENOENT);
}

TEST_F(PosixFilesTest, FreeSpaceOfTheDriveOrTheDirectory) {
  std::int64_t drive = files.FreeSpace("Q:\\RA\\");
  std::int64_t host = files.FreeSpace(tmp.path().string() + "\\ra\\");
  EXPECT_GE(drive, 0);
  EXPECT_GE(host, 0);
  // Same file system, measured moments apart.
  EXPECT_LT(std::llabs(drive - host), 64LL << 20);
  EXPECT_EQ(files.FreeSpace("/no/such/directory/"), -1);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Does the same as AsBytes. Both unnamed namespaces belong to one translation unit, so a second
// function of that name and signature would not compile.
std::span<const std::uint8_t> Text(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// lstat describes a link itself and not its target. The check is an EXPECT because ASSERT needs a
// function returning void; after a failure the caller gets a zeroed struct.
struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

class PosixFilesSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "Ra");
    ::setenv("TOLVANE_DRIVE_Q", tmp.path().c_str(), 1);
    // Makes the mode of new files predictable: 0666 without the bits of 022 is the 0644 expected
    // below. The old mask is kept for TearDown.
    oldUmask = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldUmask);
    ::unsetenv("TOLVANE_DRIVE_Q");
  }
  fs::path At(const std::string& rel) { return tmp.path() / rel; }

  TempDir tmp;
  PosixFiles files;
  mode_t oldUmask = 0;
};

TEST_F(PosixFilesSafetyTest, PositionalReadsAndWritesLeaveThePositionAlone) {
  WriteFile(At("Ra/MSGHDR.BBS"), std::string("abcdef"));
  File f = files.Open("Q:\\RA\\MSGHDR.BBS");
  ASSERT_NE(f, kNoFile);
  ASSERT_TRUE(files.Seek(f, 1));
  // Offsets 4 and 5 are overwritten and one byte is added, so "abcdef" becomes "abcdXYZ", 7 bytes
  // long.
  EXPECT_EQ(files.WriteAt(f, 4, Text("XYZ")), 3);  // past the old end: the file grows
  std::uint8_t buf[8] = {};
  EXPECT_EQ(files.ReadAt(f, 2, std::span(buf, 4)), 4);
  EXPECT_EQ(std::string(buf, buf + 4), "cdXY");
  // Offset 7 is exactly the end; reading there gives 0, which is not a failure.
  EXPECT_EQ(files.ReadAt(f, 7, std::span(buf, 4)), 0);
  // The position is still where Seek put it.
  EXPECT_EQ(files.Read(f, std::span(buf, 2)), 2);
  EXPECT_EQ(std::string(buf, buf + 2), "bc");
  files.Close(f);
  EXPECT_EQ(ReadFile(At("Ra/MSGHDR.BBS")), (Bytes{'a', 'b', 'c', 'd', 'X', 'Y', 'Z'}));
}

// A FIFO would hold an open for reading until a writer came; each kind fails at once,
// says it is not a regular file, and is left as it was.
TEST_F(PosixFilesSafetyTest, ANameThatIsNotARegularFileIsNeverOpened) {
  ASSERT_EQ(::mkfifo(At("Ra/USERS.BBS").c_str(), 0666), 0);
  fs::create_directory(At("Ra/CONFIG.RA"));
  fs::create_symlink(At("Ra/USERS.BBS"), At("Ra/MESSAGES.RA"));
  fs::create_symlink("/dev/null", At("Ra/MSGTXT.BBS"));
  ::alarm(20);  // a blocking open ends the test instead of hanging it
  // In order: a FIFO, a directory, a link to the FIFO and a link to a device.
  for (const char* name : {"USERS.BBS", "CONFIG.RA", "MESSAGES.RA", "MSGTXT.BBS"}) {
    const std::string dosName = std::string("Q:\\RA\\") + name;
    const std::string host = At(std::string("Ra/") + name).string();
    // Starts as true so that the check below proves a failed OpenOrCreate resets it.
    bool created = true;
    // Braces are evaluated left to right, so all four opens have run before the first check and
    // LastError() speaks for OpenOrCreate alone. That call answers ELOOP for a link, so link names
    // are replaced by the FIFO's own name to reach the kNotRegular answer.
    for (File f : {files.Open(dosName), files.OpenForReading(dosName), files.Create(dosName),
                   files.OpenOrCreate(fs::is_symlink(host) ? "Q:\\RA\\USERS.BBS" : dosName, created)}) {
      EXPECT_EQ(f, kNoFile) << name;
      EXPECT_TRUE(files.LastError().Is(ErrorKind::kNotRegular)) << name << " " << files.LastError().operation;
    }
    EXPECT_FALSE(created);
    // The last open went to the link's target where the name is a link.
    const std::string opened = fs::is_symlink(host) ? At("Ra/USERS.BBS").string() : host;
    EXPECT_EQ(NotRegularText(files.LastError()), opened + " is not a regular file");
  }
  ::alarm(0);
  EXPECT_TRUE(fs::is_fifo(At("Ra/USERS.BBS")));
  EXPECT_TRUE(fs::is_directory(At("Ra/CONFIG.RA")));
  EXPECT_EQ(files.LastError().path, At("Ra/USERS.BBS").string());

  // A link to a regular file (an activity log kept elsewhere) is followed.
  WriteFile(At("elsewhere.log"), std::string("old lines"));
  fs::create_symlink(At("elsewhere.log"), At("Ra/Tolvane.log"));
  File f = files.Open("Q:\\RA\\TOLVANE.LOG");
  ASSERT_NE(f, kNoFile);
  // "old lines" is 9 bytes, so offset 9 appends and the target grows to 10.
  EXPECT_EQ(files.WriteAt(f, 9, Text("+")), 1);
  files.Close(f);
  EXPECT_EQ(ReadFile(At("elsewhere.log")).size(), 10u);
}

TEST_F(PosixFilesSafetyTest, CreateExclusiveNeverWritesThroughALinkAndDeleteRemovesTheLinkItself) {
  WriteFile(At("victim"), std::string("precious"));
  fs::create_symlink(At("victim"), At("Ra/users.$$$"));
  // A dangling link: creating through it would make the file not-there, so the name must count as
  // taken although nothing is behind it.
  fs::create_symlink(At("not-there"), At("Ra/Tolvane.dat"));
  EXPECT_EQ(files.CreateExclusive("Q:\\RA\\USERS.$$$"), kNoFile);
  EXPECT_EQ(files.LastError().code, EEXIST);
  EXPECT_EQ(files.LastError().operation, "creating");
  EXPECT_EQ(files.CreateExclusive("Q:\\RA\\TOLVANE.DAT"), kNoFile);
  EXPECT_EQ(files.LastError().code, EEXIST);
  EXPECT_FALSE(fs::exists(At("not-there")));

  EXPECT_TRUE(files.Delete("Q:\\RA\\USERS.$$$"));
  EXPECT_EQ(ReadFile(At("victim")), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  // Deleting the link freed the name, so the same call now succeeds and makes a regular file of
  // its own.
  File f = files.CreateExclusive("Q:\\RA\\USERS.$$$");
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(files.Write(f, Text("new")), 3);
  files.Close(f);
  EXPECT_FALSE(fs::is_symlink(At("Ra/USERS.$$$")));
  EXPECT_EQ(StatOf(At("Ra/USERS.$$$")).st_mode & 0777, 0644u);  // from the umask
  EXPECT_EQ(ReadFile(At("victim")), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
}

TEST_F(PosixFilesSafetyTest, OpenOrCreateSaysWhoMadeTheFileAndRefusesALink) {
  bool created = false;
  File f = files.OpenOrCreate("Q:\\RA\\TOLVANE.DAT", created);
  ASSERT_NE(f, kNoFile);
  EXPECT_TRUE(created);
  EXPECT_EQ(files.Write(f, Text("x")), 1);
  // A second opener (another run) finds the file made by the first.
  File again = files.OpenOrCreate("q:\\ra\\tolvane.dat", created);
  ASSERT_NE(again, kNoFile);
  EXPECT_FALSE(created);
  // The byte written through the first handle is visible, so the second open neither emptied the
  // file nor made another under the lower-case spelling.
  EXPECT_EQ(files.Size(again), 1);
  files.Close(f);
  files.Close(again);
  EXPECT_TRUE(fs::exists(At("Ra/TOLVANE.DAT")));

  // A link in its place, to a file or to nothing, is never opened nor followed.
  WriteFile(At("victim"), std::string("precious"));
  fs::create_symlink(At("victim"), At("Ra/Linked.dat"));
  fs::create_symlink(At("not-there"), At("Ra/Dangling.dat"));
  for (const char* name : {"Q:\\RA\\LINKED.DAT", "Q:\\RA\\DANGLING.DAT"}) {
    EXPECT_EQ(files.OpenOrCreate(name, created), kNoFile) << name;
    // The dangling link gets the same answer as the one with a target; it is not treated as a
    // missing file to be created.
    EXPECT_EQ(files.LastError().code, ELOOP) << name;
    EXPECT_FALSE(created);
  }
  EXPECT_FALSE(fs::exists(At("not-there")));
  EXPECT_EQ(ReadFile(At("victim")).size(), 8u);

  // Read-only is refused as Open refuses it.
  WriteFile(At("Ra/Kept.dat"), std::string("k"));
  fs::permissions(At("Ra/Kept.dat"), fs::perms::owner_read);
  EXPECT_EQ(files.OpenOrCreate("Q:\\RA\\KEPT.DAT", created), kNoFile);
  EXPECT_EQ(files.LastError().code, EACCES);
}

TEST_F(PosixFilesSafetyTest, RenameReplacingKeepsTheSpellingOnDisk) {
  WriteFile(At("Ra/Users.Bbs"), std::string("old"));
  WriteFile(At("Ra/USERS.$$$"), std::string("new"));
  // USERS.BBS is resolved to Users.Bbs before renaming. On a host that tells case apart, a plain
  // rename would leave both files.
  EXPECT_TRUE(files.RenameReplacing("Q:\\RA\\USERS.$$$", "Q:\\RA\\USERS.BBS"));
  EXPECT_EQ(Names(At("Ra")), (std::vector<std::string>{"Users.Bbs"}));
  EXPECT_EQ(ReadFile(At("Ra/Users.Bbs")), Bytes({'n', 'e', 'w'}));

  // With nothing to replace there is no spelling to keep: no second file beside it.
  WriteFile(At("Ra/USERS.$$$"), std::string("two"));
  EXPECT_FALSE(files.RenameReplacing("Q:\\RA\\USERS.$$$", "Q:\\RA\\USERS.OLD"));
  EXPECT_EQ(files.LastError().code, ENOENT);
  // The path tells which side was missing: here the name to be replaced, in the last check of this
  // test the source.
  EXPECT_EQ(files.LastError().path, At("Ra/USERS.OLD").string());
  EXPECT_EQ(Names(At("Ra")), (std::vector<std::string>{"USERS.$$$", "Users.Bbs"}));

  // Prepared, the names stand found for the rename, which is then a single call.
  EXPECT_TRUE(files.PrepareRenameReplacing("Q:\\RA\\USERS.$$$", "Q:\\RA\\USERS.BBS"));
  EXPECT_TRUE(files.RenameReplacing("Q:\\RA\\USERS.$$$", "Q:\\RA\\USERS.BBS"));
  EXPECT_EQ(Names(At("Ra")), (std::vector<std::string>{"Users.Bbs"}));
  EXPECT_EQ(ReadFile(At("Ra/Users.Bbs")), Bytes({'t', 'w', 'o'}));
  // The rename before this one used up USERS.$$$, so the source is now missing.
  EXPECT_FALSE(files.RenameReplacing("Q:\\RA\\USERS.$$$", "Q:\\RA\\USERS.BBS"));
  EXPECT_EQ(files.LastError().code, ENOENT);
  EXPECT_EQ(files.LastError().path, At("Ra/USERS.$$$").string());
}

TEST_F(PosixFilesSafetyTest, LinkMakesASecondNameAndRefusesOneThatExistsInAnyCase) {
  WriteFile(At("Ra/USERS.BBS"), std::string("cur"));
  EXPECT_TRUE(files.Link("Q:\\RA\\USERS.BBS", "Q:\\RA\\USERS.OLD"));
  // Equal inode numbers show a second name for one file, not a copy.
  EXPECT_EQ(StatOf(At("Ra/USERS.OLD")).st_ino, StatOf(At("Ra/USERS.BBS")).st_ino);

  fs::remove(At("Ra/USERS.OLD"));
  WriteFile(At("Ra/users.old"), std::string("old"));
  // The host itself would allow this link, since USERS.OLD in that spelling does not exist. The
  // refusal depends on finding users.old by a search that ignores case, and the error names that
  // entry.
  EXPECT_FALSE(files.Link("Q:\\RA\\USERS.BBS", "Q:\\RA\\USERS.OLD"));
  EXPECT_EQ(files.LastError().code, EEXIST);
  EXPECT_EQ(files.LastError().operation, "linking");
  EXPECT_EQ(files.LastError().path, At("Ra/users.old").string());
  EXPECT_EQ(ReadFile(At("Ra/users.old")), Bytes({'o', 'l', 'd'}));

  EXPECT_FALSE(files.Link("Q:\\RA\\GONE.BBS", "Q:\\RA\\NEW.OLD"));
  EXPECT_EQ(files.LastError().code, ENOENT);
  EXPECT_EQ(files.LastError().path, At("Ra/GONE.BBS").string());
}

// What a writer of the base does: a classic fcntl lock of bytes 406 and 407, from
// another process. Returns the child's pid once it holds the lock; it holds it until killed.
pid_t HoldClassicLockInChild(const fs::path& path, short type) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t child = ::fork();
  // The child never returns into the test: it waits in pause and can leave only through _exit or a
  // signal, so the copied fixture's destructors do not run in it.
  if (child == 0) {
    int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 406;
    lock.l_len = 2;
    // One byte reports the outcome. The parent blocks on reading it, so the lock is settled before
    // the test goes on.
    char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  // Stays 'n' if no byte arrives. The parent closes its own writing end before reading; otherwise
  // a child that died early would leave the read waiting forever.
  char ok = 'n';
  ::close(ready[1]);
  (void)!::read(ready[0], &ok, 1);
  ::close(ready[0]);
  return ok == 'y' ? child : -1;
}

// The kernel drops a process's classic locks when it ends. Waiting for the child makes sure that
// has happened before the caller tries the lock again.
void EndChild(pid_t child) {
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST_F(PosixFilesSafetyTest, RangeLocksExcludeOtherOpenFilesAndOtherWritersWithoutWaiting) {
  // The file is 406 bytes long, so the range 406 to 407 lies just past its end; fcntl allows locks
  // there.
  WriteFile(At("Ra/MSGINFO.BBS"), Bytes(406, 0));
  File mine = files.Open("Q:\\RA\\MSGINFO.BBS");
  // A second open in the same process. Classic locks belong to the process and would not conflict
  // here, so the refusals below need locks that belong to the open file.
  File other = files.Open("Q:\\RA\\MSGINFO.BBS");
  ASSERT_NE(mine, kNoFile);
  ASSERT_NE(other, kNoFile);
  ASSERT_TRUE(files.TryLock(mine, 406, 2));
  // The ranges need not be equal: 407 is the second byte of the held pair, and sharing one byte is
  // enough.
  EXPECT_FALSE(files.TryLock(other, 407, 1));
  EXPECT_TRUE(files.LastError().code == EAGAIN || files.LastError().code == EACCES) << files.LastError().code;
  EXPECT_TRUE(files.LastError().Is(ErrorKind::kHeldByAnother));
  EXPECT_EQ(files.LastError().operation, "locking");
  EXPECT_FALSE(files.TryLock(other, 0, 0));  // the whole file overlaps it
  // 408 to 409 only touches the held range, so it is granted.
  EXPECT_TRUE(files.TryLock(other, 408, 2));
  EXPECT_TRUE(files.UnlockRange(other, 408, 2));

  // Closing another descriptor of the file keeps the lock (a classic lock would go).
  File reader = files.OpenForReading("Q:\\RA\\MSGINFO.BBS");
  ASSERT_NE(reader, kNoFile);
  files.Close(reader);
  EXPECT_FALSE(files.TryLock(other, 406, 2));
  // A writer that locks the classic way is kept out too.
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 406;
  probe.l_len = 2;
  // The child exits with 0 only if it could open the file and its lock was refused; a failed open
  // gives 1 and cannot pass for a refusal.
  pid_t child = ::fork();
  if (child == 0) {
    int fd = ::open(At("Ra/MSGINFO.BBS").c_str(), O_RDWR);
    ::_exit(fd >= 0 && ::fcntl(fd, F_SETLK, &probe) != 0 ? 0 : 1);
  }
  // Starts at -1 so that a failed wait is not mistaken for success.
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(status, 0) << "a classic lock was granted beside the range lock";

  EXPECT_TRUE(files.UnlockRange(mine, 406, 2));
  EXPECT_TRUE(files.TryLock(other, 406, 2));
  EXPECT_TRUE(files.UnlockRange(other, 406, 2));

  // And the other way round: a writer's classic lock refuses ours until it lets go.
  pid_t writer = HoldClassicLockInChild(At("Ra/MSGINFO.BBS"), F_WRLCK);
  ASSERT_GT(writer, 0);
  EXPECT_FALSE(files.TryLock(mine, 406, 2));
  EndChild(writer);
  EXPECT_TRUE(files.TryLock(mine, 406, 2));
  files.Close(mine);
  files.Close(other);
}

TEST_F(PosixFilesSafetyTest, CopyOwnerAndModeCarriesTheModePastTheUmask) {
  WriteFile(At("Ra/USERS.BBS"), std::string("cur"));
  // The group's write bit is the point: a file created under umask 022 gets 0644, so 0660 can only
  // come from setting the mode explicitly.
  fs::permissions(At("Ra/USERS.BBS"), static_cast<fs::perms>(0660));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(At("Ra/USERS.BBS").c_str(), 4242, 4343), 0);
  }
  File from = files.OpenForReading("Q:\\RA\\USERS.BBS");
  File to = files.CreateExclusive("Q:\\RA\\USERS.$$$");
  ASSERT_NE(from, kNoFile);
  ASSERT_NE(to, kNoFile);
  EXPECT_TRUE(files.CopyOwnerAndMode(from, to));
  struct stat st = StatOf(At("Ra/USERS.$$$"));
  // The wider mask also covers the set-id and sticky bits, which must be clear.
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  if (::geteuid() == 0) {
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
  } else {
    EXPECT_EQ(st.st_uid, ::geteuid());  // only root gives a file away
  }
  files.Close(from);
  files.Close(to);
}

TEST_F(PosixFilesSafetyTest, AFileCreatedAsRootTakesItsDirectorysOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: files are the caller's";
  // Gives the directory ids other than root's, so a new file left with root would show.
  ASSERT_EQ(::chown(At("Ra").c_str(), 4242, 4343), 0);
  WriteFile(At("Ra/Existing.log"), std::string("old"));  // root's: a replaced file keeps it
  bool created = false;
  // Existing.log is the one file here that Create finds instead of making; the other three names
  // are new.
  File made[] = {files.Create("Q:\\RA\\TOLVANE.LOG"), files.CreateExclusive("Q:\\RA\\USERS.OLD"),
                 files.OpenOrCreate("Q:\\RA\\TOLVANE.DAT", created), files.Create("Q:\\RA\\EXISTING.LOG")};
  for (File f : made) {
    ASSERT_NE(f, kNoFile);
    files.Close(f);
  }
  for (const char* name : {"TOLVANE.LOG", "USERS.OLD", "TOLVANE.DAT"}) {
    struct stat st = StatOf(At(std::string("Ra/") + name));
    EXPECT_EQ(st.st_uid, 4242u) << name;
    EXPECT_EQ(st.st_gid, 4343u) << name;
    EXPECT_EQ(st.st_mode & 0777, 0644u) << name;
  }
  // Emptying an existing file is no creation, so the directory's owner is not applied to it.
  EXPECT_EQ(StatOf(At("Ra/Existing.log")).st_uid, 0u);
}

TEST_F(PosixFilesSafetyTest, TheStampIsSetToNowAndBackExactly) {
  WriteFile(At("Ra/Tolvane.dat"), std::string());
  File f = files.Open("Q:\\RA\\TOLVANE.DAT");
  ASSERT_NE(f, kNoFile);
  // The nanoseconds must come back digit for digit, unlike ModificationTime, which works in steps
  // of two seconds.
  const FileStamp old{636800703, 123456789};
  ASSERT_TRUE(files.SetStamp(f, old));
  EXPECT_EQ(files.Stamp(f), old);
  EXPECT_EQ(StatOf(At("Ra/Tolvane.dat")).st_mtim.tv_nsec, 123456789);

  std::time_t before = std::time(nullptr);
  ASSERT_TRUE(files.TouchNow(f));
  std::optional<FileStamp> touched = files.Stamp(f);
  ASSERT_TRUE(touched);
  // File times may come from a coarser clock than std::time and lag slightly, hence a second of
  // slack.
  EXPECT_GE(touched->seconds, before - 1);
  EXPECT_LE(touched->seconds, std::time(nullptr) + 1);

  ASSERT_TRUE(files.SetStamp(f, old));
  EXPECT_EQ(files.Stamp(f), old);
  files.Close(f);
  // The descriptor is closed, so the answer is empty with EBADF. An open in between could reuse
  // the number and hide that.
  EXPECT_FALSE(files.Stamp(f));
  EXPECT_EQ(files.LastError().code, EBADF);
}

// RA held at 79 characters keeps no separator: the program's names are glued onto its
// last component and land in the directory above it.
TEST_F(PosixFilesSafetyTest, FreeSpaceOfAValueWithTheNamesGluedOn) {
  // The last component does not exist, so the measurement has to fall back to Ra, the directory
  // above it.
  const std::string glued = tmp.path().string() + "/Ra/NoSuchDirectoryTheNamesAreGluedOnto";
  std::int64_t beside = files.FreeSpace(tmp.path().string() + "/Ra/");
  std::int64_t measured = files.FreeSpace(glued);
  EXPECT_GE(measured, 0);
  EXPECT_LT(std::llabs(measured - beside), 64LL << 20);
  // With no separator in the name, the directory above is the working directory.
  EXPECT_GE(files.FreeSpace("GluedInTheWorkingDirectory"), 0);
  // Only the last component may be missing; here the directory above it is missing too.
  EXPECT_EQ(files.FreeSpace("/no/such/directory/gluedname"), -1);
}

// The room for a file is taken without changing its size, and the file system it is on is
// named by where it is mounted; a file opened again is never reached through a link.
TEST_F(PosixFilesTest, ReserveKeepsTheSizeAndSpaceOfNamesTheMountPoint) {
  File f = files.CreateExclusive("Q:\\RA\\MSGBASE\\USERS.$$$");
  ASSERT_NE(f, kNoFile);
  ASSERT_TRUE(files.Reserve(f, 1 << 20));
  struct stat st {};
  ASSERT_EQ(stat(At("Ra/MsgBase/USERS.$$$").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  // A file system that cannot reserve reports nothing and has nothing allocated.
  if (st.st_blocks > 0) {
    // st_blocks counts units of 512 bytes, so 1 MiB needs at least 2048 of them.
    EXPECT_GE(st.st_blocks * 512, 1 << 20);
  }
  std::optional<platform::DiskSpace> space = files.SpaceOf(f);
  ASSERT_TRUE(space);
  EXPECT_GT(space->freeBytes, 0);
  const std::string dir = fs::canonical(At("Ra/MsgBase")).string();
  // rfind with position 0 tests for a prefix. The directory is made canonical first, because a
  // link in the temporary path would hide the mount point it really lies under.
  EXPECT_EQ(dir.rfind(space->mountPoint, 0), 0u) << space->mountPoint << " does not hold " << dir;
  // Asking by name and asking by open file must agree.
  EXPECT_EQ(files.MountPointOf("Q:\\RA\\"), space->mountPoint);
  EXPECT_TRUE(files.Close(f));

  fs::rename(At("Ra/MsgBase/USERS.$$$"), At("Ra/MsgBase/elsewhere"));
  // The link leads to the very file that was just closed, yet Reopen must refuse it: the name has
  // to be the file itself.
  fs::create_symlink("elsewhere", At("Ra/MsgBase/USERS.$$$"));
  EXPECT_EQ(files.Reopen("Q:\\RA\\MSGBASE\\USERS.$$$"), kNoFile);
  EXPECT_EQ(files.LastError().code, ELOOP);
}

}  // namespace
}  // namespace platform
