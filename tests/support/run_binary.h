// Runs a built program as a user would: arguments, environment, no terminal.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exitCode = -1;   // -1 when it did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

// The argument and environment vectors for execve: `env` plus PATH when it has none.
// The pointers refer to `binary`, `args` and the strings held here.
struct ExecVectors {
  std::vector<std::string> envStrings;
  std::vector<char*> argv, envp;
};
ExecVectors MakeExecVectors(const std::string& binary, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env);

// Runs `binary` with `args` and exactly the environment `env` (plus PATH), standard
// input from /dev/null, and collects both output streams.
ProcessResult RunProcess(const std::string& binary, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::string& workingDirectory = "");

// `text` with every occurrence of `directory` shown as "DIR", so that the output of
// nights in two scratch directories compares (the summary line names its log's path).
std::string WithDirectoryShownAsDir(std::string text, const std::string& directory);

}  // namespace testing_support
