// The second writer of the message base on its own: its appends make a whole base, and
// two of them at once exclude each other through the lock on msginfo.bbs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "notices/base_check.h"
#include "notices/base_image.h"
#include "support/bbs_fixture.h"
#include "support/locks.h"
#include "support/run_binary.h"

namespace {

using testing_support::BaseImage;
using testing_support::DecodeBase;
using testing_support::DecodedBase;
using testing_support::RunProcess;
using testing_support::TempDir;

// Every message numbered 1..count once, its index entry agreeing and its text its own.
void ExpectMessagesOneToCount(const BaseImage& base, int count) {
  EXPECT_EQ(testing_support::VerdictOf(base), notices::BaseVerdict::kWhole);
  DecodedBase decoded = DecodeBase(base);
  EXPECT_EQ(decoded.info.highMsg, count);
  EXPECT_EQ(decoded.info.totalActive, count);
  // The size is asserted because the loop below indexes messages up to count - 1. A failed ASSERT
  // leaves only this helper, so the calling test goes on to its next statement.
  ASSERT_EQ(decoded.messages.size(), static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const auto& m = decoded.messages[k];
    EXPECT_EQ(m.header.msgNum, k + 1);
    EXPECT_EQ(m.index.msgNum, k + 1);
    // rfind with position 0 matches at the start alone, and the comma in the prefix keeps message
    // 1 from passing with the text of message 10.
    EXPECT_EQ(m.text.rfind("Message " + std::to_string(k + 1) + ",", 0), 0u) << m.text.substr(0, 40);
  }
}

TEST(BaseWriter, AppendsWholeMessages) {
  TempDir dir;
  testing_support::WriteEmptyMessageBase(dir.path());
  testing_support::ProcessResult r = RunProcess(BASE_WRITER, {dir.path().string(), "5"}, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(testing_support::PrintedNumbers(r.out), (std::vector<int>{1, 2, 3, 4, 5}));
  ExpectMessagesOneToCount(testing_support::ReadBaseFiles(dir.path()), 5);
}

TEST(BaseWriter, TwoWritersAtOnceExcludeEachOther) {
  // Bytes 406 and 407 together meet a writer of either single byte.
  const std::vector<std::vector<std::string>> partners = {{}, {"--byte", "407"}, {"--byte", "406"}};
  constexpr int kEach = 40;
  for (const auto& partner : partners) {
    SCOPED_TRACE(partner.empty() ? "both on 406 and 407" : "partner on " + partner[1]);
    TempDir dir;
    testing_support::WriteEmptyMessageBase(dir.path());
    std::vector<std::string> args{dir.path().string(), std::to_string(kEach)};
    std::vector<std::string> partnerArgs = args;
    partnerArgs.insert(partnerArgs.end(), partner.begin(), partner.end());
    testing_support::ProcessResult a, b;
    // The partner writes b and reads partnerArgs by reference, so both outlive the thread, and b
    // may be read only after the join. Returning earlier would destroy a joinable thread, which
    // ends the whole test program; hence the exit codes are asserted after it.
    std::thread other([&] { b = RunProcess(BASE_WRITER, partnerArgs, {}); });
    a = RunProcess(BASE_WRITER, args, {});
    other.join();
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    std::vector<int> numbers = testing_support::PrintedNumbers(a.out), theirs = testing_support::PrintedNumbers(b.out);
    numbers.insert(numbers.end(), theirs.begin(), theirs.end());
    std::sort(numbers.begin(), numbers.end());
    // Each writer prints the numbers it gave: 40 from each make 80. A set of the same size shows
    // that no number was given twice, and the base itself must then hold 1 to 80.
    EXPECT_EQ(numbers.size(), 2u * kEach);
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), numbers.size());
    ExpectMessagesOneToCount(testing_support::ReadBaseFiles(dir.path()), 2 * kEach);
  }
}

TEST(BaseWriter, HoldsAnOpenFileDescriptionLockOnBothBytes) {
  TempDir dir;
  testing_support::WriteEmptyMessageBase(dir.path());
  const std::filesystem::path info = dir.path() / "msginfo.bbs";
  auto canLock = [&](off_t at) {
    // A probe that wins the byte closes its descriptor at once, which lets the lock go again, so
    // one probe cannot disturb the next.
    int fd = testing_support::HoldLock(info, at, 1);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  };
  testing_support::ProcessResult r;
  std::thread holder([&] { r = RunProcess(BASE_WRITER, {dir.path().string(), "0", "--hold", "1500"}, {}); });
  bool seen = false;
  // Polls until the holder has its lock, at most 200 times with 5 ms between, about a second of
  // sleep.
  for (int i = 0; i < 200 && !seen; ++i) {
    seen = testing_support::SomeoneLocks(info, 407, 1);
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // EXPECT, not ASSERT, until the holder is joined: a return here would destroy a joinable thread.
  EXPECT_TRUE(seen);
  EXPECT_FALSE(canLock(406));
  EXPECT_FALSE(canLock(407));
  holder.join();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "locked\n");
  EXPECT_TRUE(canLock(406));
}

}  // namespace
