// A message base on a nearly full file system (a small tmpfs, mounted as root): room for
// the night's notices but not for USERS.$$$. The night must end before the first notice.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstring>

#include "e2e/night_harness.h"

namespace {

namespace fs = std::filesystem;
using night_harness::NightBbs;
using testing_support::Bytes;
using testing_support::ReadFile;

// A tmpfs mounted on a directory for the life of the object.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(fs::path at) : at_(std::move(at)) {
    fs::create_directories(at_);
    if (mount("tolvane-test", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") == 0)
      mounted_ = true;
    else
      problem_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Problem() const { return problem_; }
  std::int64_t FreeBytes() const {
    struct statvfs v {};
    return statvfs(at_.c_str(), &v) == 0 ? std::int64_t(v.f_bavail) * std::int64_t(v.f_frsize) : -1;
  }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string problem_;
};

// The harness BBS with 200 more users whom the rules leave alone (a USERS.BBS of 32,864
// bytes), its message base moved to `msgBase` on another file system.
void BuildWithBaseOn(NightBbs& bbs, std::time_t stamp, const fs::path& msgBase) {
  bbs.Build(stamp);
  for (const auto& e : fs::directory_iterator(bbs.msgBase)) fs::copy_file(e.path(), msgBase / e.path().filename());
  testing_support::ConfigFields config;
  config.msgBasePath = msgBase.string() + "/";
  config.textFilesPath = bbs.txtFiles.string() + "/";
  config.systemPath = bbs.root.string() + "/";
  testing_support::WriteFile(bbs.root / "CONFIG.RA", testing_support::MakeConfig(config));
}

TEST(FullDisk, NoRoomForTheNewUserFileEndsWith4BeforeAnyNotice) {
  NIGHT_HARNESS_REQUIRE_TRACING();  // the clock library the night's environment needs
  testing_support::TempDir work;
  const fs::path small = work.path() / "small";
  SmallFileSystem disk(small);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << disk.Problem();
  const std::time_t now = std::time(nullptr), stamp = now - 3 * 86400;
  NightBbs bbs(work.path() / "bbs", true);
  for (int i = 0; i < 200; ++i) bbs.users.push_back(night_harness::User("QUIET USER " + std::to_string(i), 9, 0x00));
  BuildWithBaseOn(bbs, stamp, small);
  const Bytes users = ReadFile(small / "USERS.BBS");
  ASSERT_EQ(users.size(), 208u * 158u);
  std::map<std::string, Bytes> base;
  for (std::string_view name : testing_support::kBaseFileNames) base[std::string(name)] = ReadFile(small / std::string(name));

  // Four pages free: enough for the four notices, not for the nine pages of USERS.$$$.
  const std::int64_t leave = 4 * 4096;
  testing_support::WriteFile(small / "filler", Bytes(std::size_t(disk.FreeBytes() - leave), 'f'));
  ASSERT_EQ(disk.FreeBytes(), leave);

  auto r = bbs.Night(now);
  EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
  EXPECT_TRUE(r.out.find(" Error; Not enough Disk Space!") != std::string::npos) << r.out;
  EXPECT_TRUE(r.out.find(" Tolvane requires at least 32864 bytes") != std::string::npos) << r.out;
  EXPECT_TRUE(r.out.find(" size of USERS.BBS!  Only 16384 bytes free.") != std::string::npos) << r.out;
  EXPECT_EQ(r.err, "Tolvane: not enough disk space for " + (small / "USERS.$$$").string() +
                       ": 32864 bytes needed on the file system mounted at " + small.string() + ", 16384 bytes free\n");
  for (const auto& [name, bytes] : base) EXPECT_EQ(ReadFile(small / name), bytes) << name << " was changed";
  EXPECT_EQ(ReadFile(small / "USERS.BBS"), users);
  EXPECT_FALSE(fs::exists(small / "USERS.$$$"));
  EXPECT_FALSE(fs::exists(bbs.Log()));
  struct stat st {};
  ASSERT_EQ(stat(bbs.State().c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, stamp);

  // With the room made, the same night goes on and posts its notices once.
  fs::remove(small / "filler");
  auto retry = bbs.Night(now);
  EXPECT_EQ(retry.exitCode, 0) << retry.out << retry.err;
  EXPECT_EQ(night_harness::BaseProblem(small), "");
  EXPECT_GT(ReadFile(small / "msghdr.bbs").size(), base["msghdr.bbs"].size());
}

}  // namespace
