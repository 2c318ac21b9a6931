// The record codecs of both RA generations over arbitrary bytes: a decoded user record
// stores back to its own bytes, storing changes only credit, security and flags, the fit
// of a user file and the board lookup follow their rules, USERON.BBS and CONFIG.RA's
// system path decode to sound values or say why not.
#include <algorithm>
#include <string>

#include "bbs/board_record.h"
#include "bbs/ra_generation.h"
#include "bbs/system_config.h"
#include "bbs/user_record.h"
#include "bbs/users_online.h"
#include "fuzz_support.h"

namespace {

using bbs::RaGeneration;

// Offsets a stored record may change: flags, credit and security at their widths.
bool StoreOwns(RaGeneration generation, std::size_t at) {
  if (generation == RaGeneration::kRa2) {
    using namespace bbs::ra2_user;
    // The flags and the security level are equally wide in both generations; only the credit
    // differs, with four bytes here and two in the older record.
    return (at >= kFlags && at < kFlags + 4) || (at >= kCredit && at < kCredit + 4) ||
           (at >= kSecurity && at < kSecurity + 2);
  }
  using namespace bbs::ra1_user;
  return (at >= kFlags && at < kFlags + 4) || (at >= kCredit && at < kCredit + 2) ||
         (at >= kSecurity && at < kSecurity + 2);
}

// The low word comes first, and reading it in its own statement fixes the order: bytes 34 12 78 56
// (hex) give 0x56781234. Exhausted input gives 0.
std::int32_t Long(fuzzing::Input& input) {
  std::uint32_t low = input.Word();
  return static_cast<std::int32_t>(low | (static_cast<std::uint32_t>(input.Word()) << 16));
}

// Walks the whole records and leaves a partial one at the end unread. Each record is stored twice:
// once unchanged, which must reproduce its bytes, and once with new values from changes, which
// turn to zeros when that input runs out.
void CheckUserRecords(RaGeneration generation, const fuzzing::Bytes& bytes, fuzzing::Input& changes) {
  const bbs::UserCodec& codec = bbs::UserCodecFor(generation);
  const std::size_t size = codec.RecordSize();
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    std::span<const std::uint8_t> record(bytes.data() + at, size);
    bbs::UserRecord r = codec.Decode(record);
    fuzzing::Require(r.raw.size() == size && r.name.size() <= 35 && r.city.size() <= 25, "decoded sizes");
    bbs::StoreChangedFields(r);
    fuzzing::Require(std::equal(r.raw.begin(), r.raw.end(), record.begin()), "encode(decode(b)) == b");

    // These are full 32-bit values, often too wide for the stored field. The last check compares
    // with r after the store, so StoreChangedFields must also bring r's own fields down to what
    // the bytes can hold: a credit of 70000 in a two-byte field has to become 4464 in both.
    r.credit = Long(changes);
    r.security = Long(changes);
    const std::size_t group = changes.Byte() & 3;
    r.flags[group] = changes.Byte();
    bbs::StoreChangedFields(r);
    for (std::size_t i = 0; i < size; ++i)
      if (!StoreOwns(generation, i)) fuzzing::Require(r.raw[i] == record[i], "only the owned bytes change");
    bbs::UserRecord again = codec.Decode(r.raw);
    fuzzing::Require(again.credit == r.credit && again.security == r.security && again.flags == r.flags,
                     "the fields hold what the record stores");
  }
}

void CheckFit(RaGeneration generation, std::uint64_t size) {
  bool refused = bbs::CheckUserFileFit(size, generation).has_value();
  // The two generations are not mirror images. A newer file must divide by 1016, while an older
  // one is refused only if it divides by 1016 and not by 158. So 1000 bytes, which fits neither,
  // is refused for kRa2 but accepted for kRa1, and 1016 bytes is the reverse.
  bool expected = generation == RaGeneration::kRa2 ? size % 1016 != 0 : size % 1016 == 0 && size % 158 != 0;
  fuzzing::Require(refused == expected, "the fit of a user file");
}

void CheckBoards(RaGeneration generation, const fuzzing::Bytes& bytes, int board) {
  bbs::BoardFound found = bbs::FindBoard(bytes, board, generation);
  if (generation == RaGeneration::kRa1)
    fuzzing::Require(found != bbs::BoardFound::kJamArea, "no JAM areas in 1.x");
  if (bytes.size() < bbs::BoardRecordSizeOf(generation))
    fuzzing::Require(found == bbs::BoardFound::kNotFound, "no whole record, no board");
}

void CheckUsersOnline(const fuzzing::Bytes& bytes) {
  bbs::UsersOnline online = bbs::DecodeUsersOnline(bytes);
  fuzzing::Require(online.known == online.problem.empty(), "a problem exactly when not known");
  int last = 0;
  for (const bbs::CallerOnline& c : online.callers) {
    // With last starting at 0, this demands node numbers from 1 upwards, strictly rising and
    // without duplicates. The second half demands that the node's 214-byte record lies wholly
    // inside the input: node 2 needs at least 428 bytes.
    fuzzing::Require(c.node > last && static_cast<std::size_t>(c.node) * 214 <= bytes.size(), "callers by node");
    fuzzing::Require(!c.name.empty() && c.name.size() <= 35, "a caller has a name");
    fuzzing::Require(bbs::FindCallerOnline(online, c.name) != nullptr, "a caller is found by name");
    last = c.node;
  }
}

void CheckSystemPath(const fuzzing::Bytes& bytes) {
  bbs::SystemConfig config = bbs::DecodeSystemConfig(bytes);
  fuzzing::Require(config.generation == bbs::GenerationOfConfig(bytes.size()), "generation by size");
  bbs::SystemPath path = bbs::SystemPathOf(config);
  // A known path must be non-empty and at most 60 characters; an unknown one must carry a problem
  // text.
  fuzzing::Require(path.known ? !path.path.empty() && path.path.size() <= 60 : !path.problem.empty(),
                   "a system path or the reason");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input input(std::span<const std::uint8_t>(data, size));
  const RaGeneration generation = input.Byte() & 1 ? RaGeneration::kRa2 : RaGeneration::kRa1;
  const int board = input.Byte();
  const fuzzing::Bytes changeBytes = input.Chunk();
  // The reader keeps only a span, so changeBytes has to outlive it. The chunk must also be taken
  // before Rest, which uses up everything left.
  fuzzing::Input changes(changeBytes);
  const fuzzing::Bytes rest = input.Rest();
  CheckUserRecords(generation, rest, changes);
  CheckFit(generation, rest.size());
  // 80264 is the least common multiple of 1016 and 158 (79 times 1016, 508 times 158), so this
  // size fits both record sizes and must be accepted for either generation. Random lengths would
  // seldom get there.
  CheckFit(generation, static_cast<std::uint64_t>(rest.size()) * 80264);
  CheckBoards(generation, rest, board);
  CheckUsersOnline(rest);
  CheckSystemPath(rest);
  return 0;
}
