/*
 * Runs the system's loop device, mkfs and mount tools as child processes and ties a mounted ext4
 * image to the life of one object. A test asks first whether the machine can do it, then makes an
 * image, then mounts it. Mounting fills in the object's fields step by step, and the destructor
 * reads them to undo just the steps that were reached.
 */
#include "support/loop_fs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "support/run_binary.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::string> kToolEnv = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}, {"LC_ALL", "C"}};

std::string Tool(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
    if (::access((dir + name).c_str(), X_OK) == 0) return dir + name;
  return "";
}

ProcessResult RunTool(const std::string& name, const std::vector<std::string>& args) {
  std::string binary = Tool(name);
  // A missing tool looks like a failed run: -1 is never a success to callers that compare with 0,
  // and the reason sits in err, where they look for it.
  if (binary.empty()) return ProcessResult{-1, "", name + " is not installed"};
  return RunProcess(binary, args, kToolEnv);
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

std::optional<std::string> LoopFsUnavailable() {
  if (::geteuid() != 0) return "not root: a loop device cannot be attached or mounted";
  for (const char* tool : {"losetup", "mkfs.ext4", "mount", "umount"})
    if (Tool(tool).empty()) return std::string(tool) + " is not installed (Debian packages mount, e2fsprogs)";
  if (::access("/dev/loop-control", R_OK | W_OK) != 0) return "no loop devices here (/dev/loop-control)";
  // Without a file, -f only prints the first free device and attaches nothing, so this reserves no
  // device for a later mount.
  ProcessResult free = RunTool("losetup", {"-f"});
  if (free.exitCode != 0) return "no free loop device: " + Trimmed(free.err);
  return std::nullopt;
}

bool MakeExt4Image(const fs::path& image, int megabytes) {
  std::error_code ec;
  fs::remove(image, ec);
  {
    int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    // The cast comes before the multiplication so that it is done in off_t: 2048 megabytes is 2^31
    // bytes, already too many for a 32-bit int.
    bool sized = ::ftruncate(fd, static_cast<off_t>(megabytes) * 1024 * 1024) == 0;
    ::close(fd);
    if (!sized) return false;
  }
  return RunTool("mkfs.ext4", {"-q", "-F", "-b", "4096", image.string()}).exitCode == 0;
}

std::unique_ptr<LoopMount> LoopMount::Mount(const fs::path& image, std::string& why) {
  // From here each early return destroys m, whose destructor detaches or removes whatever has been
  // recorded so far.
  std::unique_ptr<LoopMount> m(new LoopMount);
  ProcessResult attached = RunTool("losetup", {"-f", "--show", "--direct-io=on", image.string()});
  if (attached.exitCode != 0) {
    why = "losetup: " + Trimmed(attached.err);
    return nullptr;
  }
  m->device_ = Trimmed(attached.out);
  char point[] = "/tmp/tolvane-loop-XXXXXX";
  if (::mkdtemp(point) == nullptr) {
    why = "mkdtemp failed";
    return nullptr;
  }
  m->mountPoint_ = point;
  // A commit interval far longer than any night: only syncs put the journal on the disk.
  ProcessResult mounted = RunTool("mount", {"-t", "ext4", "-o", "commit=600", m->device_, m->mountPoint_.string()});
  if (mounted.exitCode != 0) {
    why = "mount: " + Trimmed(mounted.err);
    return nullptr;
  }
  m->mounted_ = true;
  return m;
}

LoopMount::~LoopMount() {
  if (mounted_) {
    // A process just killed may hold the mount busy for a moment.
    for (int tries = 0; tries < 50; ++tries) {
      if (RunTool("umount", {mountPoint_.string()}).exitCode == 0) break;
      ::usleep(100 * 1000);
    }
  }
  // rmdir takes only an empty directory that is not a mount point, so files are never deleted here
  // even if every umount failed.
  if (!mountPoint_.empty()) ::rmdir(mountPoint_.c_str());
  if (!device_.empty()) RunTool("losetup", {"-d", device_});
}

bool LoopMount::SyncAll() const {
  int fd = ::open(mountPoint_.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

bool LoopMount::CommitJournal() const {
  int fd = ::open((mountPoint_ / "journal-commit").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return false;
  // The appended byte makes the file grow, so each call leaves a metadata change for fsync to
  // commit.
  bool ok = ::write(fd, "c", 1) == 1 && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace testing_support
