// DOS names to host paths: the drive map, both separators, and letter case ignored per
// component as on DOS. Pure over a directory-listing callback so it can be tested alone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The entries of a host directory ("" is the working directory); nullopt when unreadable.
using ListDirectory = std::function<std::optional<std::vector<std::string>>(const std::string& dir)>;
// Whether a host path names an existing entry, spelled exactly so.
using EntryExists = std::function<bool(const std::string& path)>;
// The value of an environment variable; nullopt when unset.
using LookUpEnv = std::function<std::optional<std::string>(const std::string& name)>;

// The letter in upper case as DOS folds it: ASCII a..z only, whatever the locale.
inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The drive letter a name starts with ("C:..." gives 'C'), or 0 when it names none.
char DriveLetterOf(std::string_view dosName);

// The host directory of a drive letter from TOLVANE_DRIVE_<X>; nullopt when unmapped.
std::optional<std::string> DriveDirectory(char letter, const LookUpEnv& env);

// The host path of a DOS name: each component spelled as the existing entry that matches
// it (exact first, else the single one that matches in any letter case), else as given.
// Nullopt when the name's drive is not mapped. With `exists`, a component spelled exactly
// as on disk is taken without listing its directory.
std::optional<std::string> ResolveDosName(std::string_view dosName, const LookUpEnv& env,
                                          const ListDirectory& list,
                                          const EntryExists& exists = nullptr);

}  // namespace platform
