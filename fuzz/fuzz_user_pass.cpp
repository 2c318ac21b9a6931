// A whole night over arbitrary USERS.BBS bytes, in each mode and each RA generation:
// every byte outside the fields the rules own comes through unchanged, and USERS.OLD
// keeps the old file.
#include <string>
#include <vector>

#include "bbs/user_record.h"
#include "fuzz_support.h"
#include "run/night.h"

namespace {

// The options of one night, chosen by the first input byte.
std::vector<std::string> Options(std::uint8_t choice) {
  std::vector<std::string> args;
  if (choice & 1)
    args = {"/EA,1"};  // MailShot mode
  else
    args = {"/EA,1", "/WA,2", "/LA,3", "/O"};
  if (choice & 2) args.push_back("/M1");
  if (choice & 4) args.push_back("/Q");
  if (choice & 8) args.push_back("/N");
  args.push_back("/D" + std::to_string(1 + ((choice >> 4) & 7) * 5));
  args.push_back(choice & 0x80 ? "/C64000" : "/C20");
  return args;
}

// Bytes the rules may change: credit, security and the flag group A.
bool RulesOwn(bbs::RaGeneration generation, std::size_t at) {
  if (generation == bbs::RaGeneration::kRa2) {
    using namespace bbs::ra2_user;
    return at == kFlags || (at >= kCredit && at < kCredit + 4) || (at >= kSecurity && at < kSecurity + 2);
  }
  using namespace bbs::ra1_user;
  return at == kFlags || (at >= kCredit && at < kCredit + 2) || (at >= kSecurity && at < kSecurity + 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the options, the second the generation.
  const bbs::RaGeneration generation = data[1] & 1 ? bbs::RaGeneration::kRa2 : bbs::RaGeneration::kRa1;
  testing_support::FakePlatform plat;
  fuzzing::PutSampleBbs(plat, generation);
  const std::string users = std::string(fuzzing::kMsgBase) + "USERS.BBS";
  fuzzing::Bytes before(data + 2, data + size);
  plat.Put(users, before);
  if (run::RunProgram(plat, Options(data[0])) != 0) return 0;

  fuzzing::Require(plat.Data(std::string(fuzzing::kMsgBase) + "USERS.OLD") == before,
                   "USERS.OLD holds the old user file");
  const fuzzing::Bytes& after = plat.Data(users);
  fuzzing::Require(after.size() == before.size(), "USERS.BBS keeps its size");
  const std::size_t kSize = bbs::UserRecordSizeOf(generation);
  std::size_t whole = before.size() / kSize * kSize;
  for (std::size_t i = 0; i < before.size(); ++i) {
    bool mayChange = i >= kSize && i < whole && RulesOwn(generation, i % kSize);
    if (!mayChange) fuzzing::Require(after[i] == before[i], "bytes the rules do not own unchanged");
  }
  return 0;
}
