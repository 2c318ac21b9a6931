/*
 * Runs programs under a time limit and reads the traces strace writes about them. Spawn puts each
 * program in its own process group with its output going to files, and WaitBounded polls for its
 * end and kills the group at the limit; RunProcessFor and BackgroundProcess are both built on this
 * pair. ReadTrace and ChangesFileUnder work on a finished trace, while WaitForCalls rereads one
 * that is still growing.
 */
#include "support/traced_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for `pid` up to `seconds`; kills its process group past that. Returns the
// wait status, and whether the limit was reached.
int WaitBounded(pid_t pid, double seconds, bool& timedOut) {
  timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (true) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    // The -1 means there is no status to decode, so callers test for status >= 0 before using
    // WIFEXITED.
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      // The negative id signals the whole group, so a program running under strace dies with it;
      // the second kill reaches the process itself should the group not exist.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Starts `binary` in a process group of its own, standard input from /dev/null and the
// two output streams into the given files.
pid_t Spawn(const std::string& binary, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env, const std::filesystem::path& out,
            const std::filesystem::path& err) {
  ExecVectors exec = MakeExecVectors(binary, args, env);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Parent and child both set the group, so it exists whichever runs first and a later
    // kill(-pid) finds it.
    setpgid(0, 0);
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execve(binary.c_str(), exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

std::optional<StraceProblem> CheckStrace() {
  if (access(kStrace, X_OK) != 0)
    return StraceProblem{true, false, "strace is not installed (Debian package strace)"};
  // Having the binary does not prove that tracing works, so a trivial program is traced and the
  // error text tells a refused ptrace from other failures.
  ProcessResult r = RunProcess(kStrace, {"-qq", "-o", "/dev/null", "/bin/true"}, {});
  if (r.exitCode == 0) return std::nullopt;
  if (Contains(r.err, "Operation not permitted") || Contains(r.err, "EPERM"))
    return StraceProblem{false, true, "tracing is not permitted here (ptrace: " + r.err + ")"};
  return StraceProblem{false, false, "strace cannot trace /bin/true: " + r.err};
}

std::string FaketimeLibrary() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/faketime/libfaketime.so.1"})
    if (access(p, R_OK) == 0) return p;
  return "";
}

// When no library is found LD_PRELOAD is empty and the program sees the real clock, so the library
// has to be checked for beforehand.
std::map<std::string, std::string> FrozenClockEnv(const std::string& when) {
  return {{"TZ", "UTC"},
          {"FAKETIME", when},
          {"NO_FAKE_STAT", "1"},
          {"LD_PRELOAD", FaketimeLibrary()},
          {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
}

std::vector<TracedCall> ReadTrace(const std::filesystem::path& traceFile) {
  std::vector<TracedCall> calls;
  std::map<std::string, int> seen;
  std::ifstream in(traceFile);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t paren = line.find('(');
    if (paren == std::string::npos || paren == 0) continue;  // "+++ exited", "--- SIG"
    std::string name = line.substr(0, paren);
    // Text before the parenthesis that is not a plain call name is skipped, so a line starting
    // with a process id, such as "12 write(3", is not counted.
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) continue;
    // The count starts at zero for a new name, so the calls write, read, write are numbered 1, 1,
    // 2.
    calls.push_back({name, ++seen[name], line});
  }
  return calls;
}

bool ChangesFileUnder(const TracedCall& call, const std::string& dir) {
  static const char* const kChanging[] = {
      "write",     "writev",     "pwrite64",  "pwritev",   "pwritev2",    "ftruncate",
      "truncate",  "fsync",      "fdatasync", "sync_file_range", "fallocate", "rename",
      "renameat",  "renameat2",  "link",      "linkat",    "symlink",     "symlinkat",
      "unlink",    "unlinkat",   "mkdir",     "mkdirat",   "rmdir",       "mknod",
      "mknodat",   "chmod",      "fchmod",    "fchmodat",  "chown",       "fchown",
      "fchownat",  "lchown",     "utimensat", "utime",     "utimes",      "futimesat",
      "copy_file_range", "sendfile", "creat"};
  // The path in an argument ("...") or behind a descriptor (<...>), never the working
  // directory that -y shows after AT_FDCWD.
  const std::string quoted = "\"" + dir, behindFd = "<" + dir;
  std::string args = call.line;
  for (std::size_t at; (at = args.find("AT_FDCWD<")) != std::string::npos;)
    args.erase(at, args.find('>', at) - at + 1);
  // The result is cut off because -y also shows a path behind a returned descriptor, as in ") =
  // 3</tmp/a/x>". The last ") = " is taken, since the arguments may contain the same text; a line
  // without a result is used whole.
  std::size_t result = args.rfind(") = ");
  std::string before = result == std::string::npos ? args : args.substr(0, result);
  if (!Contains(before, quoted.c_str()) && !Contains(before, behindFd.c_str())) return false;
  // An open is judged by its flags alone, so a read-only open under the directory does not count
  // as a change.
  if (call.name == "open" || call.name == "openat" || call.name == "openat2")
    return Contains(before, "O_WRONLY") || Contains(before, "O_RDWR") || Contains(before, "O_CREAT") ||
           Contains(before, "O_TRUNC");
  for (const char* n : kChanging)
    if (call.name == n) return true;
  return false;
}

// Output goes to files instead of pipes, so nothing has to be drained during the wait and a large
// output cannot stall the program. Both files are read before the scratch directory is removed.
ProcessResult RunProcessFor(const std::string& binary, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env, double seconds,
                            bool& timedOut) {
  char dirTemplate[] = "/tmp/tolvane-run-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path dir = dirTemplate;
  pid_t pid = Spawn(binary, args, env, dir / "out", dir / "err");
  int status = WaitBounded(pid, seconds, timedOut);
  ProcessResult r;
  if (status >= 0 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = Slurp(dir / "out");
  r.err = Slurp(dir / "err");
  std::filesystem::remove_all(dir);
  return r;
}

BackgroundProcess::BackgroundProcess(const std::string& binary, const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env,
                                     const std::filesystem::path& outputDir, const std::string& tag)
    : out_(outputDir / (tag + ".out")), err_(outputDir / (tag + ".err")) {
  pid_ = Spawn(binary, args, env, out_, err_);
}

// Kills and reaps a program nobody waited for, so that no process outlives the test object; after
// Wait there is nothing left to do.
BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

ProcessResult BackgroundProcess::Wait(double seconds) {
  ProcessResult r;
  if (pid_ <= 0) return r;
  bool timedOut = false;
  int status = WaitBounded(pid_, seconds, timedOut);
  // The process is reaped by now and its id may be reused, so it is forgotten: the destructor then
  // signals nothing, and a second Wait returns an empty result with exitCode -1.
  pid_ = -1;
  if (status >= 0 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = Slurp(out_);
  r.err = Slurp(err_);
  return r;
}

bool WaitForCalls(const std::filesystem::path& file, const std::string& name, int nth, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  do {
    // The added newline lets a call on the first line match like the others. Anchoring at a line
    // start keeps "write" from matching inside "pwrite64(" or an argument.
    std::string trace = "\n" + Slurp(file);
    int entered = 0;
    for (std::size_t at = 0; (at = trace.find("\n" + name + "(", at)) != std::string::npos; ++at) ++entered;
    if (entered >= nth) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace testing_support
