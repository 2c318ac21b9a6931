// The Windows host's files on real files in a scratch folder: share modes, locks, the
// replacing rename and its refusal, links, DOS attributes, free space, times, devices,
// names and the error codes the night ends with.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_text.h"
#include "platform/windows/files.h"
#include "platform/windows/text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Checks the Windows file layer against real files in a folder made afresh for each test. The
// fixture's helpers write, read and list files without going through WindowsFiles, so what they
// report is independent of the code being checked. Raw handles play the BBS's nodes and other
// programs, and a second WindowsFiles object plays another night contending for the same file. The
// tests after the fixture's own need no files: they check how paths are mapped and how Windows
// error numbers become kinds, exit codes and text.
class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs side by side out of each other's folder; the
    // removal below clears what an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("tolvane-host-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Windows refuses to delete a read-only file, and one test leaves USERS.BBS that way, so
    // attributes are reset before the folder is removed. Only direct entries are visited.
    for (auto& entry : fs::directory_iterator(dir_)) SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code ec;
    // The overload with an error code does not throw, so a file still held open cannot turn the
    // cleanup into an exception.
    fs::remove_all(dir_, ec);
  }
  std::string Name(const std::string& file) const { return (dir_ / file).string(); }
  void Put(const std::string& file, const std::string& text) {
    // Sharing nothing, this fails while another handle has the file open, so close those first.
    // CREATE_ALWAYS empties an existing file but keeps the spelling of its name.
    HANDLE h = CreateFileW((dir_ / file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
  }
  std::string Get(const std::string& file) {
    std::string text;
    HANDLE h = CreateFileW((dir_ / file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    // Any failure to open gives this text, not just an absent file.
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    CloseHandle(h);
    return text;
  }
  // A node's handle, opened as a DOS program under an emulator opens it.
  HANDLE Node(const std::string& file, DWORD share) {
    return CreateFileW((dir_ / file).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    // Directory order is not specified, so the names are sorted before tests compare them.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  WindowsFiles files_{3, 10};
};

TEST_F(WindowsFilesTest, FilesOpenBesideANodeThatHoldsThemWithSharingAndLetItIn) {
  Put("USERS.BBS", "records");
  // This node does not share deletion, so the Open below can succeed only if it asks for no delete
  // access.
  HANDLE node = Node("USERS.BBS", FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  File f = files_.Open(Name("USERS.BBS"));
  ASSERT_NE(f, kNoFile) << files_.LastError().hostText;
  // And a node opening while the night holds it.
  HANDLE second = Node("USERS.BBS", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  // Sharing is checked both ways: this open succeeds only if the night's handle also lets others
  // read and write.
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  CloseHandle(second);
  CloseHandle(node);
  // A program that shares nothing keeps the night out: 32, the sharing violation.
  ASSERT_TRUE(files_.Close(f));
  // An open that shares nothing is itself refused while other handles are open, which is why all
  // three were closed first.
  HANDLE alone = Node("USERS.BBS", 0);
  ASSERT_NE(alone, INVALID_HANDLE_VALUE);
  EXPECT_EQ(files_.Open(Name("USERS.BBS")), kNoFile);
  EXPECT_EQ(files_.LastError().code, ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(files_.LastError().Is(ErrorKind::kDenied));
  CloseHandle(alone);
}

TEST_F(WindowsFilesTest, TwoHandlesContendForTheBaseLockPastTheRecord) {
  Put("MSGINFO.BBS", std::string(406, 'i'));
  // Windows ties byte-range locks to the handle, so two objects in one process contend as two
  // programs would.
  WindowsFiles other(3, 10);
  File mine = files_.Open(Name("MSGINFO.BBS"));
  File theirs = other.Open(Name("MSGINFO.BBS"));
  ASSERT_NE(mine, kNoFile);
  ASSERT_NE(theirs, kNoFile);
  // The file has 406 bytes, offsets 0 to 405, so this locks two bytes just past its end, which
  // Windows allows. Its locks are mandatory: one inside the record would make the other handle's
  // read fail.
  ASSERT_TRUE(files_.TryLock(mine, 406, 2));
  EXPECT_FALSE(other.TryLock(theirs, 406, 2));
  EXPECT_TRUE(other.LastError().Is(ErrorKind::kHeldByAnother));
  EXPECT_EQ(other.LastError().code, ERROR_LOCK_VIOLATION);
  // The lock lies past the record: a reader of the record is not blocked.
  std::vector<std::uint8_t> record(406);
  EXPECT_EQ(other.ReadAt(theirs, 0, record), 406);
  ASSERT_TRUE(files_.UnlockRange(mine, 406, 2));
  EXPECT_TRUE(other.TryLock(theirs, 406, 2));
  // The state file's lock covers it whole, however far it grows.
  Put("Tolvane.dat", "");
  File a = files_.Open(Name("Tolvane.dat"));
  File b = other.Open(Name("Tolvane.dat"));
  // The file is empty here, so the refusal below shows that length 0 is not taken as a range of no
  // bytes.
  ASSERT_TRUE(files_.TryLock(a, 0, 0));
  EXPECT_FALSE(other.TryLock(b, 0, 0));
  EXPECT_TRUE(other.LastError().Is(ErrorKind::kHeldByAnother));
}

TEST_F(WindowsFilesTest, ReplacingRenameKeepsTheSpellingOnDiskAndIsRefusedWhileAProgramHoldsTheFile) {
  Put("Users.Bbs", "old");
  Put("USERS.$$$", "new");
  ASSERT_TRUE(files_.RenameReplacing(Name("USERS.$$$"), Name("USERS.BBS"))) << files_.LastError().hostText;
  EXPECT_EQ(Get("Users.Bbs"), "new");
  // One entry is left: the temporary name is gone and the old file's spelling stands, though the
  // rename asked for USERS.BBS.
  EXPECT_EQ(Entries(), std::vector<std::string>{"Users.Bbs"});

  Put("USERS.$$$", "newer");
  // Without FILE_SHARE_DELETE from the holder, the file cannot be replaced.
  HANDLE holder = Node("Users.Bbs", FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // Three tries have two pauses between them, about 20 ms; the bound of 15 leaves room for the
  // coarse steps of GetTickCount. The unsigned difference stays right if the counter wraps.
  DWORD started = GetTickCount();
  EXPECT_FALSE(files_.RenameReplacing(Name("USERS.$$$"), Name("USERS.BBS")));
  // Tried again for the bounded wait (3 tries 10 ms apart here), then given up.
  EXPECT_GE(GetTickCount() - started, 15u);
  const int code = files_.LastError().code;
  // Either number may come back for a held target. Both are small enough to be the exit code
  // unchanged.
  EXPECT_TRUE(code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED) << code;
  EXPECT_EQ(ExitCodeOfFailure(files_.LastError()), code);
  CloseHandle(holder);
  // A refused rename must leave both files as they were, so that the new content is still there
  // under its temporary name.
  EXPECT_EQ(Get("Users.Bbs"), "new");
  EXPECT_EQ(Get("USERS.$$$"), "newer");
}

TEST_F(WindowsFilesTest, LinkRefusesAnExistingNameInAnyCase) {
  Put("a.txt", "a");
  Put("B.TXT", "b");
  EXPECT_FALSE(files_.Link(Name("a.txt"), Name("b.txt")));
  EXPECT_TRUE(files_.LastError().Is(ErrorKind::kExists));
  // The name on disk differs from the requested one only in case; its content shows that it was
  // not overwritten.
  EXPECT_EQ(Get("B.TXT"), "b");
  // A hard link where the volume has them: both names, one file.
  ASSERT_TRUE(files_.Link(Name("a.txt"), Name("USERS.OLD"))) << files_.LastError().hostText;
  EXPECT_EQ(Get("USERS.OLD"), "a");
}

TEST_F(WindowsFilesTest, ReadOnlyIsRefusedAsDosRefusesItAndHiddenIsSetAndCleared) {
  Put("USERS.BBS", "keep");
  SetFileAttributesW((dir_ / "USERS.BBS").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(files_.Open(Name("USERS.BBS")), kNoFile);
  // The number is the plain access-denied 5, which by itself maps to kDenied, so the kind has to
  // come from the file's attribute as well.
  EXPECT_TRUE(files_.LastError().Is(ErrorKind::kReadOnly));
  EXPECT_EQ(files_.LastError().code, ERROR_ACCESS_DENIED);
  EXPECT_EQ(files_.Create(Name("USERS.BBS")), kNoFile);
  EXPECT_FALSE(files_.Delete(Name("USERS.BBS")));
  EXPECT_TRUE(files_.LastError().Is(ErrorKind::kReadOnly));
  File reading = files_.OpenForReading(Name("USERS.BBS"));
  EXPECT_NE(reading, kNoFile);
  files_.Close(reading);
  EXPECT_EQ(Get("USERS.BBS"), "keep");

  Put("Tolvane.dat", "stamp");
  ASSERT_TRUE(files_.SetHidden(Name("Tolvane.dat")));
  EXPECT_TRUE(GetFileAttributesW((dir_ / "Tolvane.dat").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  // A hidden file is still opened and emptied by a create (CREATE_ALWAYS would refuse it).
  File created = files_.Create(Name("Tolvane.dat"));
  ASSERT_NE(created, kNoFile) << files_.LastError().hostText;
  // The file held the five bytes of "stamp", so size 0 shows that the create emptied it.
  EXPECT_EQ(files_.Size(created), 0);
  files_.Close(created);
}

TEST_F(WindowsFilesTest, DirectoriesAndDevicesAreNotRegularFiles) {
  fs::create_directory(dir_ / "MSGBASE");
  EXPECT_EQ(files_.Open(Name("MSGBASE")), kNoFile);
  EXPECT_TRUE(files_.LastError().Is(ErrorKind::kNotRegular));
  // NUL opens like a file in Windows, so it has to be turned away by its type and not by a failed
  // open.
  EXPECT_EQ(files_.OpenForReading("NUL"), kNoFile);
  EXPECT_TRUE(files_.LastError().Is(ErrorKind::kNotRegular));
  EXPECT_EQ(files_.Open(Name("MISSING.BBS")), kNoFile);
  EXPECT_TRUE(files_.LastError().Is(ErrorKind::kNotFound));
  EXPECT_EQ(files_.LastError().code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(files_.CreateExclusive(Name("NOSUCH\\USERS.$$$")), kNoFile);
  // A missing folder gives 3, whereas the missing file above gives 2.
  EXPECT_EQ(files_.LastError().code, ERROR_PATH_NOT_FOUND);
}

TEST_F(WindowsFilesTest, ExclusiveCreateOpenOrCreateAndPositionedTransfers) {
  File f = files_.CreateExclusive(Name("USERS.$$$"));
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(files_.CreateExclusive(Name("users.$$$")), kNoFile);
  EXPECT_TRUE(files_.LastError().Is(ErrorKind::kExists));
  const std::string text = "0123456789";
  EXPECT_EQ(files_.Write(f, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())), 10);
  // Positioned reads and writes leave the position where it was.
  const std::uint8_t x[2] = {'x', 'y'};
  // The file is now 01xy456789 with the position still at 10, so the next Write puts '!' at offset
  // 10 and makes 11 bytes. Reading 4 bytes at offset 9 then finds only 2, and truncating to 4
  // leaves 01xy.
  EXPECT_EQ(files_.WriteAt(f, 2, x), 2);
  const std::uint8_t z[1] = {'!'};
  EXPECT_EQ(files_.Write(f, z), 1);
  std::vector<std::uint8_t> back(4);
  EXPECT_EQ(files_.ReadAt(f, 9, back), 2);
  EXPECT_TRUE(files_.Truncate(f, 4));
  EXPECT_EQ(files_.Size(f), 4);
  EXPECT_TRUE(files_.Sync(f));
  EXPECT_TRUE(files_.Close(f));
  EXPECT_EQ(Get("USERS.$$$"), "01xy");

  bool created = false;
  File state = files_.OpenOrCreate(Name("Tolvane.dat"), created);
  ASSERT_NE(state, kNoFile);
  EXPECT_TRUE(created);
  files_.Close(state);
  // The flag is still true from the first call, so the second must set it to false itself; the
  // other spelling must find the same file.
  state = files_.OpenOrCreate(Name("TOLVANE.DAT"), created);
  ASSERT_NE(state, kNoFile);
  EXPECT_FALSE(created);
  files_.Close(state);
}

TEST_F(WindowsFilesTest, StampsRoundTripAndTheDosTimeHasEvenSeconds) {
  Put("Tolvane.dat", "");
  File f = files_.Open(Name("Tolvane.dat"));
  ASSERT_NE(f, kNoFile);
  // The fraction is a multiple of 100 ns, the unit of Windows file times, so nothing is lost on
  // the way and the stamps can be compared exactly.
  FileStamp stamp{1767225601, 123456700};  // 2026-01-01 00:00:01.1234567 UTC
  ASSERT_TRUE(files_.SetStamp(f, stamp));
  EXPECT_EQ(files_.Stamp(f), stamp);
  std::optional<DateTime> local = files_.ModificationTime(f);
  ASSERT_TRUE(local);
  // The stamp's second is 1, an odd one, so an even result shows that the time was brought to
  // DOS's two-second steps.
  EXPECT_EQ(local->second % 2, 0);
  ASSERT_TRUE(files_.TouchNow(f));
  // This needs the machine's clock to stand later than the stamp set above.
  EXPECT_GT(files_.Stamp(f)->seconds, stamp.seconds);
  files_.Close(f);
}

TEST_F(WindowsFilesTest, FreeSpaceIsWhatTheUserMayUse) {
  ULARGE_INTEGER available{};
  // The first figure is what the calling user may still use, quotas included, not the volume's
  // whole free space.
  ASSERT_TRUE(GetDiskFreeSpaceExW(dir_.c_str(), &available, nullptr, nullptr));
  std::int64_t measured = files_.FreeSpace(Name("") );
  EXPECT_GT(measured, 0);
  // Other programs may write between the two measurements, so they may differ by just under 64
  // MiB.
  EXPECT_LT(std::llabs(measured - static_cast<std::int64_t>(available.QuadPart)), 64LL << 20);
  EXPECT_EQ(files_.FreeSpace(Name("NOSUCH\\DEEPER\\")), -1);
}

TEST_F(WindowsFilesTest, DeletingAFileAnotherHandleHoldsTakesTheName) {
  Put("Tolvane.dat", "");
  WindowsFiles waiting(3, 10);
  File held = waiting.Open(Name("Tolvane.dat"));
  ASSERT_NE(held, kNoFile);
  // The delete can succeed beside the open handle only because the waiting night's Open shares
  // deletion.
  ASSERT_TRUE(files_.Delete(Name("Tolvane.dat"))) << files_.LastError().hostText;
  // With POSIX delete semantics the name is free at once; without them (wine) it goes
  // when the waiting night lets go of the file.
  EXPECT_TRUE(waiting.TryLock(held, 0, 0));
  waiting.Close(held);
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(WindowsFilesTest, ReservationKeepsTheSizeAndANameWithdrawnNoLongerStandsForItsFile) {
  File f = files_.CreateExclusive(Name("USERS.$$$"));
  ASSERT_NE(f, kNoFile);
  // Where the volume cannot reserve (wine) it is done without: true either way.
  EXPECT_TRUE(files_.Reserve(f, 1 << 20));
  // Reserving 1 MiB must not move the end of the file, or readers would see bytes never written.
  EXPECT_EQ(files_.Size(f), 0);
  std::optional<DiskSpace> space = files_.SpaceOf(f);
  ASSERT_TRUE(space);
  EXPECT_GT(space->freeBytes, 0);
  EXPECT_FALSE(space->mountPoint.empty());
  EXPECT_TRUE(files_.StillNamed(f, Name("users.$$$")));
  files_.Close(f);
  Put("Tolvane.dat", "");
  File state = files_.Open(Name("Tolvane.dat"));
  ASSERT_NE(state, kNoFile);
  EXPECT_TRUE(files_.StillNamed(state, Name("Tolvane.dat")));
  // Another night withdraws it while this one holds it open.
  WindowsFiles other(3, 10);
  ASSERT_TRUE(other.Delete(Name("Tolvane.dat")));
  // Wine's ntdll exports this function and Windows' own does not, which tells the two apart at run
  // time.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  // Wine neither frees the name at once nor says that the delete is pending.
  if (!wine) {
    EXPECT_FALSE(files_.StillNamed(state, Name("Tolvane.dat")));
  }
  files_.Close(state);
  // The skip stands last so that every other check has already run under wine.
  if (wine) GTEST_SKIP() << "wine does not tell a withdrawn name from a standing one";
}

TEST(WindowsNames, DriveLettersAreWindowsDrivesUnlessMapped) {
  // A null value removes the variable, so a mapping set on the machine cannot change the first
  // result.
  SetEnvironmentVariableW(L"TOLVANE_DRIVE_Q", nullptr);
  EXPECT_EQ(WindowsFiles::HostPath("q:\\ra\\USERS.BBS"), "Q:\\ra\\USERS.BBS");
  SetEnvironmentVariableW(L"TOLVANE_DRIVE_Q", L"D:\\BBS\\C\\");
  // The first ".." cancels RA and the second has nothing left to cancel, so the path stays inside
  // the mapped folder. The doubled slash becomes one backslash, and the mapping's own trailing one
  // is not repeated.
  EXPECT_EQ(WindowsFiles::HostPath("Q:\\RA\\..\\..\\MSGBASE//USERS.BBS"), "D:\\BBS\\C\\MSGBASE\\USERS.BBS");
  EXPECT_EQ(WindowsFiles::HostPath("Q:/ra/./x"), "D:\\BBS\\C\\ra\\x");
  SetEnvironmentVariableW(L"TOLVANE_DRIVE_Q", nullptr);
  // Paths without a drive letter come back as they are, even with their trailing backslash.
  EXPECT_EQ(WindowsFiles::HostPath("\\\\server\\bbs\\RA\\"), "\\\\server\\bbs\\RA\\");
  EXPECT_EQ(WindowsFiles::HostPath("bbs\\RA"), "bbs\\RA");
  // The explicit length 3 carries the zero byte into the call; a plain C string would end after
  // "a".
  EXPECT_EQ(WindowsFiles::HostPath(std::string_view("a\0b", 3)), std::nullopt);
}

TEST(WindowsErrors, CommonFailuresEndWithTheirDosNumberAndLargeOnesWith254) {
  struct Case {
    unsigned long code;
    ErrorKind kind;
    int exitCode;
  };
  // Numbers that fit are the exit code themselves, such as 112 for a full disk; the quota error's
  // 1295 is too large and ends as 254.
  const Case cases[] = {{ERROR_FILE_NOT_FOUND, ErrorKind::kNotFound, 2},
                        {ERROR_ACCESS_DENIED, ErrorKind::kDenied, 5},
                        {ERROR_SHARING_VIOLATION, ErrorKind::kDenied, 32},
                        {ERROR_LOCK_VIOLATION, ErrorKind::kHeldByAnother, 33},
                        {ERROR_DISK_FULL, ErrorKind::kNoSpace, 112},
                        {ERROR_NOT_SUPPORTED, ErrorKind::kNoLinks, 50},
                        {ERROR_INVALID_FUNCTION, ErrorKind::kNoLinks, 1},
                        {kErrorDiskQuotaExceeded, ErrorKind::kNoSpace, 254}};
  for (const Case& c : cases) {
    Error e = WindowsError(c.code, "writing", "C:\\RA\\USERS.$$$");
    EXPECT_TRUE(e.Is(c.kind)) << c.code;
    EXPECT_EQ(ExitCodeOfFailure(e), c.exitCode) << c.code;
    EXPECT_FALSE(e.hostText.empty());
    // Windows' own message texts usually end in a line break, which must not reach a one-line
    // report.
    EXPECT_EQ(e.hostText.find('\n'), std::string::npos);
  }
  // The line gives the real number where the exit code cannot.
  Error big = WindowsError(kErrorDiskQuotaExceeded, "writing", "x");
  // rfind with position 0 can match only at the start, so this tests the beginning of the text.
  EXPECT_EQ(ErrorNumberText(big).rfind("error 1295 (", 0), 0u) << ErrorNumberText(big);
  // A failure the program finds itself takes the Windows number of its kind.
  EXPECT_EQ(ErrorOf(ErrorKind::kNoSpace, "writing", "x").code, 112);
  EXPECT_EQ(ErrorOf(ErrorKind::kNotFound, "opening", "x").code, 2);
}

}  // namespace
}  // namespace platform
