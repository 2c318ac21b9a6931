// Everything under a directory, to show that a run wrote nothing (names, kinds,
// permissions, sizes, modification times and contents), or what a night left in it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/bbs_fixture.h"

namespace testing_support {

inline std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (entry.is_regular_file()) {
      Bytes bytes = ReadFile(entry.path());
      facts += " " + std::string(bytes.begin(), bytes.end());
    }
    tree[std::filesystem::relative(entry.path(), dir).string()] = facts;
  }
  return tree;
}

// The contents of every file under a BBS but the state file (whose stamp differs from
// night to night), by its path inside the BBS.
inline std::map<std::string, Bytes> FileContents(const std::filesystem::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().filename() != "Tolvane.dat")
      files[std::filesystem::relative(entry.path(), dir).string()] = ReadFile(entry.path());
  return files;
}

}  // namespace testing_support
