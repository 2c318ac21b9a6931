#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bbs/bytes.h"

namespace fuzzing {

std::uint8_t Input::Byte() { return at_ < data_.size() ? data_[at_++] : 0; }

std::uint16_t Input::Word() {
  std::uint16_t low = Byte();
  return static_cast<std::uint16_t>(low | (Byte() << 8));
}

Bytes Input::Take(std::size_t n) {
  n = std::min(n, data_.size() - std::min(at_, data_.size()));
  Bytes out(data_.begin() + static_cast<std::ptrdiff_t>(at_),
            data_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
  at_ += n;
  return out;
}

Bytes Input::Chunk() { return Take(Word()); }

Bytes Input::Rest() { return Take(data_.size()); }

Bytes SampleConfig() {
  Bytes b(3191, 0);
  bbs::PutShortString(b, 812, 60, kTxtFiles);
  bbs::PutShortString(b, 995, 60, kMsgBase);
  bbs::PutU16le(b, 1178, 2);
  bbs::PutU16le(b, 1180, 250);
  bbs::PutU16le(b, 1182, 42);
  bbs::PutShortString(b, 1258, 40, "Fuzz Board");
  bbs::PutShortString(b, 1374, 35, "Sam Sysop");
  return b;
}

Bytes SampleUser(const std::string& name, std::uint8_t flagsA, std::int16_t credit,
                 std::int16_t security) {
  Bytes b(158, 0);
  bbs::PutShortString(b, 0, 35, name);
  bbs::PutShortString(b, 36, 25, "Somewhere");
  b[120] = flagsA;
  bbs::PutS16le(b, 124, credit);
  bbs::PutS16le(b, 132, security);
  return b;
}

namespace {

Bytes Template(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

void PutSampleBbs(testing_support::FakePlatform& plat) {
  plat.env["RA"] = "C:\\RA";
  plat.Put(std::string(kBbsDir) + "CONFIG.RA", SampleConfig());
  Bytes boards(256, 0);
  boards[128 + 41] = 1;
  plat.Put(std::string(kBbsDir) + "MESSAGES.RA", boards);
  std::string base = kMsgBase;
  plat.Put(base + "MSGINFO.BBS", Bytes(406, 0));
  for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
    plat.Put(base + name, {});
  std::string txt = kTxtFiles;
  plat.Put(txt + "TOLVANEW.TPL", Template("\x0bSWarning\r\nDear \x06W, \x06L days left.\r\n"));
  plat.Put(txt + "TOLVANER.TPL", Template("Dear \x06" "A, level \x06O on \x0b" "B.\r\n"));
  plat.Put(txt + "TOLVANEM.TPL", Template("News \x0bJ \x0bI from \x0bN\r\n"));
  Bytes users;
  for (const Bytes& u : {SampleUser("Sam Sysop", 1, 100, 255), SampleUser("Ann Able", 1, 22, 10),
                         SampleUser("Bo Brown", 1, 1, 10), SampleUser("Cy", 3, 5, 10)})
    users.insert(users.end(), u.begin(), u.end());
  plat.Put(base + "USERS.BBS", users);
}

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace fuzzing
