// Finding and reading the BBS's files the way a night's run names them, through the
// platform seam, opening every file for reading only: the inspector never writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bbs/system_config.h"
#include "bbs/user_record.h"
#include "platform/platform.h"

namespace inspect {

using Bytes = std::vector<std::uint8_t>;

// Exit codes of the inspector.
inline constexpr int kExitUsage = 1;    // bad command line
inline constexpr int kExitMissing = 2;  // a file is missing or cannot be read
inline constexpr int kExitDamaged = 3;  // a file is short or damaged
inline constexpr int kExitNotRootsAlone = 18;  // run as root on files others may change

// What ends a command early: its exit code and the message for standard error.
struct Failure {
  int exitCode = 0;
  std::string message;
};

// A step's value, or the Failure that ends the command.
template <typename T>
class Outcome {
 public:
  Outcome(T value) : v_(std::move(value)) {}
  Outcome(Failure failure) : v_(std::move(failure)) {}
  bool Ok() const { return v_.index() == 0; }
  T& Value() { return std::get<0>(v_); }
  const Failure& TheFailure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

// The BBS as the run finds it: RA, its system directory and CONFIG.RA.
struct Bbs {
  platform::Platform& plat;
  std::string bbsDirectory;  // RA with its trailing backslash
  bbs::SystemConfig config;  // its generation told by the size of CONFIG.RA
  const bbs::UserCodec& Users() const { return bbs::UserCodecFor(config.generation); }
};

// RA as the run makes it the system directory: 79 characters, a backslash at the end.
std::string SystemDirectory(const std::string& ra);
// Finds the BBS from RA and reads CONFIG.RA; a Failure when either is missing, or when
// still root on a BBS whose directories another user or group may change (18).
Outcome<Bbs> LoadBbs(platform::Platform& plat);
// Why a file could not be read: the system's reason and the path.
std::string Reason(const platform::Error& e);
// The whole file, or nothing when it cannot be opened; a Failure when a read fails.
Outcome<std::optional<Bytes>> ReadIfPresent(platform::Files& plat, const std::string& dosName);
// The whole file; a Failure naming it when it cannot be opened.
Outcome<Bytes> ReadWhole(platform::Files& plat, const std::string& dosName);
// The file name without its directory, for messages ("USERS.BBS").
std::string BaseName(std::string_view dosName);

// The whole records of a user file, first to last.
std::vector<bbs::UserRecord> DecodeUsers(const Bytes& bytes, const bbs::UserCodec& codec);
// What is wrong with a user file that does not fit the generation or does not end at a
// record boundary, naming the file and the offset of the piece; empty for a sound file.
std::string UserFileProblem(const Bytes& bytes, std::string_view fileName, bbs::RaGeneration generation);

}  // namespace inspect
