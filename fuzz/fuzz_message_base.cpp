// Opening an arbitrary Hudson message base and appending two notices to it: either the
// base is refused before anything is written, or the appends leave every message that
// was there untouched.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "notices/base_check.h"
#include "notices/message_base.h"

namespace {

const char* const kFiles[] = {"MSGINFO.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in({data, size});
  std::uint8_t board = static_cast<std::uint8_t>(1 + in.Byte() % 200);
  std::uint8_t missing = in.Byte();
  fuzzing::Bytes text = in.Take(1 + in.Word() % 8192);
  if (text.empty()) text.push_back('x');

  testing_support::FakePlatform plat;
  const std::string base = fuzzing::kMsgBase;
  std::array<fuzzing::Bytes, 5> files;
  for (std::size_t i = 0; i < 5; ++i) {
    files[i] = i == 4 ? in.Rest() : in.Chunk();
    // One file in sixteen inputs is missing, to reach the report for 9.
    if (missing != 0xF0 + i) plat.Put(base + kFiles[i], files[i]);
  }
  const bbs::SystemConfig config = bbs::DecodeSystemConfig(fuzzing::SampleConfig());
  notices::MessageBase messageBase(plat, plat, plat, plat, config);

  if (messageBase.Open()) {
    for (std::size_t i = 0; i < 5; ++i)
      if (plat.Exists(base + kFiles[i]))
        fuzzing::Require(plat.Data(base + kFiles[i]) == files[i], "a refused base is unchanged");
    messageBase.CloseOpened();
    return 0;
  }
  // What the base keeps of each file: all of it, or what is left once a torn tail of an
  // append cut short is cut off before the first append.
  notices::BaseSizes sizes{};
  for (std::size_t i = 0; i < 5; ++i) sizes[i] = static_cast<std::int64_t>(files[i].size());
  notices::BaseCheck check = notices::CheckBase(
      sizes, files[0], [&files](notices::BaseFile f, std::int64_t offset, std::span<std::uint8_t> into) {
        const fuzzing::Bytes& b = files[f];
        if (offset < 0 || static_cast<std::size_t>(offset) + into.size() > b.size()) return false;
        std::copy_n(b.begin() + offset, into.size(), into.begin());
        return true;
      });
  for (int n = 1; n <= 2; ++n) {
    if (messageBase.Append(text, "Ann Able", "Sam Sysop of a very long name indeed",
                           "Re: Subscription Renewal", board))
      return 0;
    // Appending never touches a message already there: every whole record of the
    // record files and every whole block of the text file keeps its bytes.
    const std::size_t units[] = {406, 36, 3, 187, 256};
    for (std::size_t i = 1; i < 5; ++i) {
      const fuzzing::Bytes& now = plat.Data(base + kFiles[i]);
      std::size_t whole = static_cast<std::size_t>(check.cutTo[i]);
      if (check.verdict == notices::BaseVerdict::kWhole) whole = files[i].size();
      std::size_t kept = whole / units[i] * units[i];
      fuzzing::Require(now.size() >= kept && std::equal(files[i].begin(),
                                                        files[i].begin() + static_cast<std::ptrdiff_t>(kept),
                                                        now.begin()),
                       "existing messages unchanged");
      fuzzing::Require(now.size() % units[i] == 0, "the files hold whole records after an append");
    }
  }
  messageBase.Close();
  return 0;
}
