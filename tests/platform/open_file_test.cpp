// Files as objects over the seam: closed once, failures as values, the lock's answer.
#include "platform/open_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace platform {
namespace {

using testing_support::FakePlatform;

constexpr const char* kName = "C:\\RA\\TOLVANE.DAT";

long Count(const FakePlatform& fake, const std::string& entry) {
  return std::count(fake.log.begin(), fake.log.end(), entry);
}

TEST(OpenFile, ClosesOnceWhetherClosedDroppedOrMoved) {
  FakePlatform fake;
  fake.Put(kName, {1, 2, 3});
  {
    Result<OpenFile> opened = OpenForUpdate(fake, kName);
    ASSERT_TRUE(opened.Ok());
    OpenFile moved = std::move(opened.Value());  // the moved-from one closes nothing
    EXPECT_FALSE(opened.Value().IsOpen());
    EXPECT_TRUE(moved.IsOpen());
  }
  EXPECT_EQ(Count(fake, std::string("Close ") + kName), 1);
  EXPECT_TRUE(fake.open.empty());

  // Closed where the night closes it: its failure is the ending, and it is closed once.
  fake.failWhen = [](const std::string& entry) { return entry.rfind("Close ", 0) == 0 ? EIO : 0; };
  {
    Result<OpenFile> opened = OpenForUpdate(fake, kName);
    ASSERT_TRUE(opened.Ok());
    Stop closed = opened.Value().Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, EIO);
    EXPECT_FALSE(opened.Value().Close());  // nothing left to close
  }
  EXPECT_EQ(Count(fake, std::string("Close ") + kName), 2);
}

TEST(OpenFile, FailuresComeBackAsValuesWithTheirKind) {
  FakePlatform fake;
  Result<OpenFile> missing = OpenToRead(fake, kName);
  ASSERT_FALSE(missing.Ok());
  EXPECT_TRUE(missing.TheEnding().error.Is(ErrorKind::kNotFound));

  fake.Put(kName, {1, 2, 3, 4});
  Result<OpenFile> opened = OpenForUpdate(fake, kName);
  ASSERT_TRUE(opened.Ok());
  OpenFile& file = opened.Value();
  std::vector<std::uint8_t> two(2);
  Result<std::size_t> got = file.ReadAt(2, two);
  ASSERT_TRUE(got.Ok());
  EXPECT_EQ(got.Value(), 2u);
  EXPECT_EQ(two, (std::vector<std::uint8_t>{3, 4}));
  Result<std::int64_t> size = file.Size();
  ASSERT_TRUE(size.Ok());
  EXPECT_EQ(size.Value(), 4);

  // A write cut short is a full disk once what fitted is stored.
  fake.shortWriteLimit = 1;
  const std::vector<std::uint8_t> bytes{9, 9, 9};
  Stop written = file.WriteAt(4, bytes);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->code, ENOSPC);
  EXPECT_TRUE(written->error.Is(ErrorKind::kNoSpace));
  EXPECT_EQ(fake.Data(kName), (std::vector<std::uint8_t>{1, 2, 3, 4, 9}));
}

TEST(OpenFile, ALockHeldByAnotherIsAnAnswerAndAnyOtherFailureAnEnding) {
  struct Case {
    int code;  // what the lock attempt fails with, 0: it is taken
    bool ok;
    bool taken;
  } cases[] = {{0, true, true}, {EAGAIN, true, false}, {EACCES, true, false}, {EIO, false, false}};
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.Put(kName, {});
    Result<OpenFile> opened = OpenForUpdate(fake, kName);
    ASSERT_TRUE(opened.Ok());
    fake.failWhen = [&c](const std::string& entry) { return entry.rfind("TryLock ", 0) == 0 ? c.code : 0; };
    Result<bool> lock = opened.Value().TryLock(0, 0);
    ASSERT_EQ(lock.Ok(), c.ok) << c.code;
    if (c.ok) EXPECT_EQ(lock.Value(), c.taken) << c.code;
    else EXPECT_EQ(lock.TheEnding().code, c.code);
  }
}

}  // namespace
}  // namespace platform
