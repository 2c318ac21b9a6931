#include "platform/dos_path.h"

#include <algorithm>

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }


bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

// The components of a name: empty ones and "." dropped; on a drive, ".." takes the
// one before it away but never climbs above the drive's root, as on DOS.
std::vector<std::string_view> Components(std::string_view rest, bool onDrive) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < rest.size()) {
    if (IsSeparator(rest[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(i, end - i);
    i = end;
    if (part == ".") continue;
    if (part == ".." && onDrive) {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  return parts;
}

// The spelling of `wanted` among the entries: exact, else the only case-insensitive match.
std::string Spelling(std::string_view wanted, const std::vector<std::string>& entries) {
  const std::string* single = nullptr;
  int matches = 0;
  for (const std::string& entry : entries) {
    if (entry == wanted) return entry;
    if (SameIgnoringCase(entry, wanted)) {
      single = &entry;
      ++matches;
    }
  }
  // With Menu.txt and MENU.TXT both present, menu.txt has two matches and stays as asked, so the
  // result never depends on listing order.
  return matches == 1 ? *single : std::string(wanted);
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

}  // namespace

char DriveLetterOf(std::string_view dosName) {
  if (dosName.size() < 2 || dosName[1] != ':') return 0;
  char letter = UpperAscii(dosName[0]);
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

std::optional<std::string> DriveDirectory(char letter, const LookUpEnv& env) {
  std::optional<std::string> dir = env(std::string("TOLVANE_DRIVE_") + letter);
  // An empty value counts as unmapped, since an empty path would mean the working directory.
  if (!dir || dir->empty()) return std::nullopt;
  return dir;
}

std::optional<std::string> ResolveDosName(std::string_view dosName, const LookUpEnv& env,
                                          const ListDirectory& list, const EntryExists& exists) {
  std::string path;  // "" is the working directory
  std::string_view rest = dosName;
  const char letter = DriveLetterOf(dosName);
  if (letter != 0) {
    std::optional<std::string> drive = DriveDirectory(letter, env);
    if (!drive) return std::nullopt;
    // The mapped directory is a host path as the operator wrote it.
    path = *drive;
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest.front())) {
    path = "/";
  }
  bool listable = true;  // once a directory is missing, the rest is kept as given
  for (std::string_view part : Components(rest, letter != 0)) {
    std::string name(part);
    // The exact spelling wins, so finding it needs no look at the other entries.
    if (listable && exists && exists(Join(path, name))) {
      path = Join(path, name);
      continue;
    }
    if (listable) {
      std::optional<std::vector<std::string>> entries = list(path);
      if (entries) {
        name = Spelling(part, *entries);
      } else {
        listable = false;
      }
    }
    path = Join(path, name);
  }
  if (path.empty()) path = ".";
  return path;
}

}  // namespace platform
