#include "platform/posix/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <utime.h>

#include "support/bbs_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

std::span<const std::uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "Ra" / "MsgBase");
    ::setenv("TOLVANE_DRIVE_Q", tmp.path().c_str(), 1);
    ::unsetenv("TOLVANE_DRIVE_R");
  }
  void TearDown() override { ::unsetenv("TOLVANE_DRIVE_Q"); }
  fs::path At(const std::string& rel) { return tmp.path() / rel; }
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
  EXPECT_EQ(files.LastError().operation, "opening");
  EXPECT_EQ(files.LastError().path, (tmp.path() / "Ra/NOPE.BBS").string());

  EXPECT_EQ(files.Open("R:\\RA\\USERS.BBS"), kNoFile);
  EXPECT_EQ(files.LastError().code, ENOENT);
  EXPECT_EQ(files.LastError().path, "R:\\RA\\USERS.BBS");
  EXPECT_EQ(files.Create("R:\\NEW.DAT"), kNoFile);
  EXPECT_EQ(files.FreeSpace("R:\\RA\\"), -1);
  ::setenv("TOLVANE_DRIVE_R", "", 1);
  EXPECT_EQ(files.FreeSpace("R:\\RA\\"), -1);
}

TEST_F(PosixFilesTest, ReadOnlyFileRefusesWritingCreatingAndDeletingEvenForRoot) {
  WriteFile(At("Ra/CONFIG.RA"), std::string("keep"));
  fs::permissions(At("Ra/CONFIG.RA"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (::geteuid() != 0) GTEST_LOG_(INFO) << "not root: the kernel refuses too";

  EXPECT_EQ(files.Open("Q:\\RA\\config.ra"), kNoFile);
  EXPECT_EQ(files.LastError().code, EACCES);
  EXPECT_EQ(files.Create("Q:\\RA\\CONFIG.RA"), kNoFile);
  EXPECT_EQ(files.LastError().code, EACCES);
  EXPECT_EQ(files.LastError().operation, "creating");
  EXPECT_FALSE(files.Delete("Q:\\RA\\CONFIG.RA"));
  EXPECT_EQ(files.LastError().code, EACCES);
  EXPECT_EQ(files.LastError().operation, "deleting");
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
  EXPECT_EQ(Names(At("Ra")), (std::vector<std::string>{"MsgBase", "Tolvane.dat"}));
  EXPECT_EQ(ReadFile(At("Ra/Tolvane.dat")), Bytes({'n', 'e', 'w'}));

  // A new file takes the spelling the program gives.
  f = files.Create("Q:\\RA\\USERS.$$$");
  ASSERT_NE(f, kNoFile);
  files.Close(f);
  EXPECT_TRUE(fs::exists(At("Ra/USERS.$$$")));
}

TEST_F(PosixFilesTest, RenameNeverReplacesAnExactOrDifferentlyCasedName) {
  WriteFile(At("Ra/USERS.$$$"), std::string("new"));
  WriteFile(At("Ra/users.old"), std::string("old"));
  WriteFile(At("Ra/USERS.BBS"), std::string("cur"));
  EXPECT_FALSE(files.Rename("Q:\\RA\\USERS.$$$", "Q:\\RA\\USERS.OLD"));
  EXPECT_EQ(files.LastError().code, EEXIST);
  EXPECT_EQ(files.LastError().operation, "renaming");
  EXPECT_FALSE(files.Rename("Q:\\RA\\USERS.$$$", "Q:\\RA\\USERS.BBS"));
  EXPECT_EQ(files.LastError().code, EEXIST);
  EXPECT_EQ(ReadFile(At("Ra/users.old")), Bytes({'o', 'l', 'd'}));
  EXPECT_EQ(ReadFile(At("Ra/USERS.BBS")), Bytes({'c', 'u', 'r'}));

  EXPECT_TRUE(files.Delete("q:\\ra\\Users.Old"));
  EXPECT_TRUE(files.Rename("Q:\\RA\\USERS.BBS", "Q:\\RA\\USERS.OLD"));
  EXPECT_TRUE(files.Rename("Q:\\RA\\users.$$$", "Q:\\RA\\USERS.BBS"));
  EXPECT_TRUE(files.SyncDirectoryOf("Q:\\RA\\USERS.BBS"));
  EXPECT_EQ(Names(At("Ra")), (std::vector<std::string>{"MsgBase", "USERS.BBS", "USERS.OLD"}));
  EXPECT_EQ(ReadFile(At("Ra/USERS.BBS")), Bytes({'n', 'e', 'w'}));

  EXPECT_FALSE(files.Rename("Q:\\RA\\GONE", "Q:\\RA\\X"));
  EXPECT_EQ(files.LastError().code, ENOENT);
}

// A directory text from CONFIG.RA may hold a NUL byte; the host would stop the name
// there and reach another file.
TEST_F(PosixFilesTest, ANameHoldingANulByteNamesNoFile) {
  WriteFile(At("Ra/CONFIG.RA"), std::string("keep"));
  const std::string name = std::string("Q:\\RA\\CONFIG.RA") + '\0' + "USERS.$$$";
  EXPECT_EQ(files.Create(name), kNoFile);
  EXPECT_EQ(files.LastError().code, ENOENT);
  EXPECT_EQ(files.Open(name), kNoFile);
  EXPECT_FALSE(files.Delete(name));
  EXPECT_FALSE(files.Rename(name, "Q:\\RA\\OTHER"));
  EXPECT_EQ(ReadFile(At("Ra/CONFIG.RA")), Bytes({'k', 'e', 'e', 'p'}));
  EXPECT_EQ(Names(At("Ra")), (std::vector<std::string>{"CONFIG.RA", "MsgBase"}));
}

TEST_F(PosixFilesTest, ReadWriteSeekTruncateAndLock) {
  File f = files.Create("Q:\\RA\\MSGBASE\\MSGTXT.BBS");
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(files.Write(f, AsBytes("abcdef")), 6);
  EXPECT_TRUE(files.Seek(f, 2));
  EXPECT_EQ(Slurp(f), "cdef");
  EXPECT_TRUE(files.Truncate(f, 3));
  EXPECT_EQ(files.Size(f), 3);
  EXPECT_TRUE(files.Lock(f));
  EXPECT_TRUE(files.Unlock(f));
  EXPECT_TRUE(files.Sync(f));
  EXPECT_TRUE(files.Close(f));

  // A file opened for reading refuses writes with the host's reason.
  f = files.OpenForReading("Q:\\RA\\MSGBASE\\MSGTXT.BBS");
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(files.Write(f, AsBytes("x")), -1);
  EXPECT_EQ(files.LastError().code, EBADF);
  EXPECT_EQ(files.LastError().operation, "writing");
  EXPECT_EQ(files.LastError().path, At("Ra/MsgBase/MSGTXT.BBS").string());
  files.Close(f);
}

TEST_F(PosixFilesTest, AFullDiskIsAFailedWrite) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  File f = files.Open("/dev/full");
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(files.Write(f, AsBytes("data")), -1);
  EXPECT_EQ(files.LastError().code, ENOSPC);
  EXPECT_EQ(files.LastError().path, "/dev/full");
  files.Close(f);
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
  EXPECT_EQ(files.ModificationTime(f), (DateTime{1990, 3, 7, 9, 5, 2}));
  ::setenv("TZ", "EST5", 1);
  ::tzset();
  EXPECT_EQ(files.ModificationTime(f), (DateTime{1990, 3, 7, 4, 5, 2}));
  ::unsetenv("TZ");
  ::tzset();
  files.Close(f);
}

TEST_F(PosixFilesTest, AttributesSucceedOnExistingFilesOnly) {
  WriteFile(At("Ra/Tolvane.dat"), std::string("x"));
  EXPECT_TRUE(files.ClearAttributes("Q:\\RA\\TOLVANE.DAT"));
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
