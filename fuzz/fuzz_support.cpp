/*
 * Splits the fuzzer's raw bytes into typed pieces and builds a small BBS in the fake platform for
 * a night to run over. The targets draw their choices through Input, and some lay out the sample
 * files with PutSampleBbs and then overwrite one with fuzzed bytes. A property that fails ends in
 * Require, which stops the process.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bbs/board_record.h"
#include "bbs/bytes.h"
#include "bbs/hudson_records.h"
#include "bbs/system_config.h"
#include "bbs/user_record.h"

namespace fuzzing {

std::uint8_t Input::Byte() { return at_ < data_.size() ? data_[at_++] : 0; }

std::uint16_t Input::Word() {
  // The low byte is read in its own statement so the order is fixed: 34 12 gives 0x1234. With one
  // byte left, the high half is 0.
  std::uint16_t low = Byte();
  return static_cast<std::uint16_t>(low | (Byte() << 8));
}

Bytes Input::Take(std::size_t n) {
  // The cursor moves only by what was there, so it never passes the end: at 8 of 10 bytes, Take(5)
  // returns 2 bytes and later calls return none.
  n = std::min(n, data_.size() - std::min(at_, data_.size()));
  Bytes out(data_.begin() + static_cast<std::ptrdiff_t>(at_),
            data_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
  at_ += n;
  return out;
}

Bytes Input::Chunk() { return Take(Word()); }

Bytes Input::Rest() { return Take(data_.size()); }

Bytes SampleConfig(bbs::RaGeneration generation) {
  using namespace bbs::config_ra;
  Bytes b(generation == bbs::RaGeneration::kRa2 ? bbs::kRa2ConfigSize : kRa1Size, 0);
  bbs::PutShortString(b, kTextFilesPath, kPathRoom, kTxtFiles);
  bbs::PutShortString(b, kMsgBasePath, kPathRoom, kMsgBase);
  bbs::PutU16le(b, kZone, 2);
  bbs::PutU16le(b, kNet, 250);
  bbs::PutU16le(b, kNode, 42);
  bbs::PutShortString(b, kSystemName, 40, "Fuzz Board");
  bbs::PutShortString(b, kSysopName, 35, "Sam Sysop");
  return b;
}

Bytes SampleUser(const std::string& name, std::uint8_t flagsA, std::int32_t credit,
                 std::int32_t security, bbs::RaGeneration generation) {
  if (generation == bbs::RaGeneration::kRa2) {
    using namespace bbs::ra2_user;
    Bytes b(bbs::kRa2UserRecordSize, 0);
    bbs::PutShortString(b, kName, bbs::kUserNameRoom, name);
    bbs::PutShortString(b, kCity, bbs::kUserCityRoom, "Somewhere");
    b[kFlags] = flagsA;
    bbs::PutS32le(b, kCredit, credit);
    bbs::PutU16le(b, kSecurity, static_cast<std::uint16_t>(security));
    return b;
  }
  using namespace bbs::ra1_user;
  Bytes b(bbs::kRa1UserRecordSize, 0);
  bbs::PutShortString(b, kName, bbs::kUserNameRoom, name);
  bbs::PutShortString(b, kCity, bbs::kUserCityRoom, "Somewhere");
  b[kFlags] = flagsA;
  // RA 1.x keeps credit in 16 signed bits, so 40000 would turn into -25536; the RA 2.x branch
  // stores all 32 bits.
  bbs::PutS16le(b, kCredit, static_cast<std::int16_t>(credit));
  bbs::PutS16le(b, kSecurity, static_cast<std::int16_t>(security));
  return b;
}

namespace {

Bytes Template(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

void PutSampleBbs(testing_support::FakePlatform& plat, bbs::RaGeneration generation) {
  plat.env["RA"] = "C:\\RA";
  plat.Put(std::string(kBbsDir) + "CONFIG.RA", SampleConfig(generation));
  const std::size_t boardSize = bbs::BoardRecordSizeOf(generation);
  Bytes boards(2 * boardSize, 0);
  boards[boardSize + (generation == bbs::RaGeneration::kRa2 ? bbs::ra2_board::kType : bbs::ra1_board::kType)] = 1;
  plat.Put(std::string(kBbsDir) + "MESSAGES.RA", boards);
  std::string base = kMsgBase;
  plat.Put(base + "MSGINFO.BBS", Bytes(bbs::kBaseInfoSize, 0));
  for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
    plat.Put(base + name, {});
  std::string txt = kTxtFiles;
  plat.Put(txt + "TOLVANEW.TPL", Template("\x0bSWarning\r\nDear \x06W, \x06L days left.\r\n"));
  // The literals are split because a hex escape takes in every hex digit after it: \x06A would be
  // the one character 0x6A, not the code byte 6 and an A.
  plat.Put(txt + "TOLVANER.TPL", Template("Dear \x06" "A, level \x06O on \x0b" "B.\r\n"));
  plat.Put(txt + "TOLVANEM.TPL", Template("News \x0bJ \x0bI from \x0bN\r\n"));
  Bytes users;
  // The account rules pass over record 1. With bit 1 of group A as the enabled flag and 21 warning
  // days, a night takes Ann to 21, the edge of the warning, and Bo to 0, which lowers the level.
  for (const Bytes& u : {SampleUser("Sam Sysop", 1, 100, 255, generation), SampleUser("Ann Able", 1, 22, 10, generation),
                         SampleUser("Bo Brown", 1, 1, 10, generation), SampleUser("Cy", 3, 5, 10, generation)})
    users.insert(users.end(), u.begin(), u.end());
  plat.Put(base + "USERS.BBS", users);
}

void Require(bool holds, const char* what) {
  // Unlike assert(), this check stays in builds with NDEBUG, and the abort makes the fuzzer report
  // the input as a crash.
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace fuzzing
