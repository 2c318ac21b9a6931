/*
 * Starts a program with fork and execve, drains its two output streams through pipes until both
 * close, and only then reaps it for the exit code. The argument and environment arrays are built
 * before the fork, so the child has little more than system calls to make before execve.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

ExecVectors MakeExecVectors(const std::string& binary, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env) {
  ExecVectors v;
  for (const auto& [k, val] : env) v.envStrings.push_back(k + "=" + val);
  if (env.count("PATH") == 0) v.envStrings.push_back("PATH=/usr/bin:/bin");
  v.argv.push_back(const_cast<char*>(binary.c_str()));
  for (const auto& a : args) v.argv.push_back(const_cast<char*>(a.c_str()));
  v.argv.push_back(nullptr);
  // Pointers are taken only after the last push_back to envStrings, because growth could move the
  // strings and leave them dangling.
  for (auto& e : v.envStrings) v.envp.push_back(e.data());
  v.envp.push_back(nullptr);
  return v;
}

ProcessResult RunProcess(const std::string& binary, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::string& workingDirectory) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  ExecVectors exec = MakeExecVectors(binary, args, env);

  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(127);
    execve(binary.c_str(), exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  // The parent gives up its write ends, or read would never report end of file and the loop below
  // would not finish.
  close(outPipe[1]);
  close(errPipe[1]);
  ProcessResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int openCount = 2;
  char buffer[65536];
  while (openCount > 0) {
    // Both pipes are watched together, so a child that fills one cannot block while the parent
    // waits on the other.
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll ignores a negative descriptor, so the closed stream drops out while the other goes
        // on.
        fds[i].fd = -1;
        --openCount;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

std::string WithDirectoryShownAsDir(std::string text, const std::string& directory) {
  if (directory.empty()) return text;
  // The search resumes 3 characters on, past the inserted "DIR": with directory /tmp/a, "/tmp/a/x
  // /tmp/a/y" becomes "DIR/x DIR/y".
  for (std::size_t at = text.find(directory); at != std::string::npos; at = text.find(directory, at + 3))
    text.replace(at, directory.size(), "DIR");
  return text;
}

}  // namespace testing_support
