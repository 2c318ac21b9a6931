// What the fuzz targets share: a reader over the fuzzer's bytes and a sample BBS in the
// in-memory platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bbs/ra_generation.h"
#include "support/fake_platform.h"

namespace fuzzing {

using Bytes = std::vector<std::uint8_t>;

// Takes the fuzzer's input apart front to back; past the end everything reads as empty.
class Input {
 public:
  explicit Input(std::span<const std::uint8_t> data) : data_(data) {}
  std::uint8_t Byte();
  std::uint16_t Word();
  Bytes Take(std::size_t n);      // at most n bytes
  Bytes Chunk();                  // a word giving the length, then that many bytes
  Bytes Rest();
  bool Empty() const { return at_ >= data_.size(); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// Where the sample BBS of the fuzz targets lives (RA is C:\RA).
inline constexpr const char* kBbsDir = "C:\\RA\\";
inline constexpr const char* kMsgBase = "C:\\RA\\MSGBASE\\";
inline constexpr const char* kTxtFiles = "C:\\RA\\TXTFILES\\";

// A valid CONFIG.RA naming kMsgBase and kTxtFiles, of the generation's size.
Bytes SampleConfig(bbs::RaGeneration generation = bbs::RaGeneration::kRa1);
// A user record of the generation with the given flags byte of group A, credit and
// security.
Bytes SampleUser(const std::string& name, std::uint8_t flagsA, std::int32_t credit,
                 std::int32_t security, bbs::RaGeneration generation = bbs::RaGeneration::kRa1);
// Puts a whole BBS of the generation into the platform: RA, CONFIG.RA, MESSAGES.RA
// (board 1 local, 2 echo), an empty message base, the three templates and a small
// USERS.BBS.
void PutSampleBbs(testing_support::FakePlatform& plat,
                  bbs::RaGeneration generation = bbs::RaGeneration::kRa1);
// Ends the process with a message when an invariant does not hold.
void Require(bool holds, const char* what);

}  // namespace fuzzing
