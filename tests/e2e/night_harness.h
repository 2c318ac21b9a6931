// A small BBS for nights that are killed, signalled, run twice at once or disturbed by
// other programs: built afresh in a fixed directory so that every run of the program
// makes the same system calls, with the clock set by libfaketime.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bbs/bytes.h"
#include "bbs/user_record.h"
#include "notices/base_image.h"
#include "support/bbs_fixture.h"
#include "support/traced_run.h"

namespace night_harness {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::UserFields;

constexpr std::uint8_t kEnabled = 0x01;  // group A bit 1; /WA,2 and /LA,3 are 0x02 and 0x04

// What stands in the way of a traced night: "" when nothing; `skip` tells a machine that
// refuses ptrace (skip) from one that lacks a package (fail).
inline std::string TracingProblem(bool& skip) {
  skip = false;
  if (auto p = testing_support::CheckStrace()) {
    skip = p->notPermitted;
    return p->text;
  }
  if (testing_support::FaketimeLibrary().empty()) return "faketime is not installed (Debian package faketime)";
  return "";
}

#define NIGHT_HARNESS_REQUIRE_TRACING()                          \
  do {                                                           \
    bool skip_ = false;                                          \
    std::string why_ = night_harness::TracingProblem(skip_);     \
    if (skip_) GTEST_SKIP() << why_;                             \
    if (!why_.empty()) FAIL() << why_;                           \
  } while (0)

// "YYYY-MM-DD HH:MM:SS" in UTC, the form FAKETIME takes for a clock that stands still.
inline std::string UtcText(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

inline UserFields User(const std::string& name, std::int16_t credit, std::uint8_t flagsA = kEnabled) {
  UserFields u;
  u.name = name;
  u.credit = credit;
  u.security = 10;
  u.flags = {flagsA, 0, 0, 0};
  u.carriedSeed = static_cast<std::uint8_t>(name.size() * 17);
  return u;
}

// The sysop first, two users to be warned, two whose credit runs out, two only debited
// (a second debit shows as two days less) and one the rules leave alone.
inline std::vector<UserFields> DefaultUsers() {
  return {User("SAM SYSOP", 5),  User("JOHN SMITH", 22), User("MARY JONES", 1),
          User("PAT LEE", 22),   User("DAVE BROWN", 30), User("KIM PARK", 1),
          User("ERIN WOLF", 30), User("NOT ENABLED", 9, 0x00)};
}

struct NightBbs {
  fs::path dir, root, msgBase, txtFiles;
  bool board;
  std::vector<UserFields> users = DefaultUsers();
  // Callers online (node, name): CONFIG.RA names the system directory, and with any
  // USERON.BBS there holds a record for each node up to the highest.
  std::vector<std::pair<int, std::string>> online;

  NightBbs(fs::path where, bool withBoard)
      : dir(std::move(where)), root(dir / "ra"), msgBase(root / "msgbase"), txtFiles(root / "txtfiles"),
        board(withBoard) {}

  fs::path Users() const { return msgBase / "USERS.BBS"; }
  fs::path Old() const { return msgBase / "USERS.OLD"; }
  fs::path New() const { return msgBase / "USERS.$$$"; }
  fs::path State() const { return root / "Tolvane.dat"; }
  fs::path Log() const { return root / "Tolvane.log"; }

  // Everything afresh: CONFIG.RA, USERS.BBS, the state file stamped `stamp`, and with a
  // board MESSAGES.RA, the two templates and a base holding two earlier messages.
  void Build(std::time_t stamp) const {
    fs::remove_all(dir);
    fs::create_directories(msgBase);
    fs::create_directories(txtFiles);
    testing_support::ConfigFields config;
    config.msgBasePath = msgBase.string() + "/";
    config.textFilesPath = txtFiles.string() + "/";
    config.systemPath = root.string() + "/";
    if (!online.empty()) {
      std::vector<testing_support::Node> nodes;
      for (const auto& [node, name] : online) {
        if (nodes.size() < std::size_t(node)) nodes.resize(std::size_t(node));
        nodes[std::size_t(node - 1)] = {name, node};
      }
      testing_support::WriteFile(root / "USERON.BBS", testing_support::MakeUseron(nodes));
    }
    testing_support::WriteFile(root / "CONFIG.RA", testing_support::MakeConfig(config));
    testing_support::WriteFile(Users(), testing_support::MakeUserFile(users));
    if (board) {
      testing_support::WriteFile(root / "MESSAGES.RA", testing_support::MakeBoards({0, 1, 0}));
      testing_support::WriteFile(txtFiles / "Tolvanew.tpl",
                                 "\x0bSAbout your account\r\nDear \x06W,\r\nYou have \x06L days left.\r\n");
      testing_support::WriteFile(txtFiles / "Tolvaner.tpl", "Dear \x06" "a, your level is now \x06O.\r\x1a");
      testing_support::BaseImage base;
      testing_support::AddMessage(base, {1, 1, "An earlier message\r", "JOHN SMITH"});
      testing_support::AddMessage(base, {2, 1, std::string(300, 'e'), "MARY JONES"});
      testing_support::WriteBaseFiles(msgBase, base);
    }
    testing_support::WriteFile(State(), Bytes{});
    timespec times[2] = {{stamp, 0}, {stamp, 0}};
    utimensat(AT_FDCWD, State().c_str(), times, 0);
  }

  std::vector<std::string> Args() const {
    std::vector<std::string> a = {"/EA,1", "/WA,2", "/LA,3", "/Q"};
    if (board) a.push_back("/M3");
    return a;
  }

  // The night's environment with the clock standing at `clock`; `preload` puts
  // libfaketime in it (leave it off when strace, which must not load it, runs first).
  std::map<std::string, std::string> Env(std::time_t clock, bool preload) const {
    std::map<std::string, std::string> env = testing_support::FrozenClockEnv(UtcText(clock));
    env["RA"] = root.string();
    // LeakSanitizer refuses to run under ptrace.
    env["ASAN_OPTIONS"] = "detect_leaks=0:" + env["ASAN_OPTIONS"];
    if (!preload) env.erase("LD_PRELOAD");
    return env;
  }

  // strace's arguments for a night: `options` (an -o, -e trace=, -e inject=) first.
  std::vector<std::string> StraceArgs(const std::vector<std::string>& options) const {
    std::vector<std::string> a = {"-qq"};
    a.insert(a.end(), options.begin(), options.end());
    a.insert(a.end(), {"-E", "LD_PRELOAD=" + testing_support::FaketimeLibrary(), TOLVANE_BINARY});
    for (const auto& arg : Args()) a.push_back(arg);
    return a;
  }

  testing_support::ProcessResult Night(std::time_t clock) const {
    bool timedOut = false;
    return testing_support::RunProcessFor(TOLVANE_BINARY, Args(), Env(clock, true), 60, timedOut);
  }
  testing_support::ProcessResult TracedNight(std::time_t clock, const std::vector<std::string>& options) const {
    bool timedOut = false;
    return testing_support::RunProcessFor(testing_support::kStrace, StraceArgs(options), Env(clock, false), 60,
                                          timedOut);
  }
};

inline std::vector<std::int16_t> Credits(const Bytes& userFile) {
  std::vector<std::int16_t> credits;
  for (std::size_t at = 0; at + bbs::kRa1UserRecordSize <= userFile.size(); at += bbs::kRa1UserRecordSize)
    credits.push_back(bbs::GetS16le(userFile, at + 124));
  return credits;
}

// The first user whose credit went down more than once between `before` and `after`,
// or -1.
inline int DoubleDebited(const Bytes& before, const Bytes& after) {
  auto b = Credits(before), a = Credits(after);
  for (std::size_t i = 0; i < b.size() && i < a.size(); ++i)
    if (a[i] < b[i] - 1) return static_cast<int>(i);
  return -1;
}

// What keeps the base in `msgBase` from reading cleanly, or "" (see BaseImageProblem).
inline std::string BaseProblem(const fs::path& msgBase) {
  for (int i = 0; i < notices::kBaseFileCount; ++i) {
    fs::path p = msgBase / std::string(testing_support::kBaseFileNames[i]);
    if (!fs::exists(p)) return p.filename().string() + " is missing";
  }
  return testing_support::BaseImageProblem(testing_support::ReadBaseFiles(msgBase));
}

}  // namespace night_harness
