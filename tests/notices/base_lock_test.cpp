/*
 * Runs notices::WaitForBaseLock against a scripted lock, so no real file is locked and no time
 * passes. Each test sets up a FakeLock, passes its callbacks in through Ops(), then checks the
 * returned outcome, the counters and the log of operations. The log keeps call order, which lets
 * the tests pin when the request is created and removed as well as how the wait ends.
 */
#include "notices/base_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using notices::LockAttempt;
using notices::LockWaitOutcome;

// A lock that refuses `busyFor` tries (for ever when negative), a directory that may
// already hold MBUNLOCK.NOW, and a record of every operation.
struct FakeLock {
  explicit FakeLock(int busy = 0, bool standing = false) : busyFor(busy), requestStands(standing) {}
  int busyFor;
  bool requestStands;
  bool lockFails = false;
  bool removeFails = false;
  int tries = 0, sleptMs = 0;
  std::vector<std::string> log;

  // The callbacks capture this and change its counters and log, so the FakeLock must outlive the
  // wait.
  notices::LockWaitOps Ops() {
    return {[this] {
              ++tries;
              log.push_back("try");
              if (lockFails) return LockAttempt::kFailed;
              // tries already includes this call: with busyFor 2, tries 1 and 2 are busy and the
              // third takes the lock.
              return busyFor < 0 || tries <= busyFor ? LockAttempt::kBusy : LockAttempt::kTaken;
            },
            [this](int ms) {
              sleptMs += ms;
              log.push_back("sleep");
            },
            [this] {
              log.push_back("create");
              // Refusing here tells the wait that the standing request is not its own; the attempt
              // is logged all the same.
              if (requestStands) return false;
              requestStands = true;
              return true;
            },
            [this] {
              log.push_back("remove");
              if (removeFails) return false;
              requestStands = false;
              return true;
            }};
  }
};

TEST(BaseLockWait, AFreeLockIsTakenAtOnceWithoutARequest) {
  FakeLock lock;
  notices::LockWaitResult r = notices::WaitForBaseLock(lock.Ops());
  EXPECT_EQ(r.outcome, LockWaitOutcome::kLocked);
  EXPECT_FALSE(r.requestLeft);
  EXPECT_EQ(lock.log, (std::vector<std::string>{"try"}));
}

TEST(BaseLockWait, ALockFreedAfterSomeTriesIsTakenAndTheRequestRemoved) {
  // 300 pauses must fit in the thirty-second limit, so a try interval above 100 ms would break
  // that case.
  for (int busyFor : {1, 5, 300}) {
    SCOPED_TRACE(busyFor);
    FakeLock lock{busyFor};
    notices::LockWaitResult r = notices::WaitForBaseLock(lock.Ops());
    EXPECT_EQ(r.outcome, LockWaitOutcome::kLocked);
    EXPECT_EQ(lock.tries, busyFor + 1);
    EXPECT_EQ(lock.sleptMs, busyFor * platform::kWaitTryMilliseconds);
    EXPECT_EQ(std::vector<std::string>(lock.log.begin(), lock.log.begin() + 2),
              (std::vector<std::string>{"try", "create"}));
    EXPECT_EQ(lock.log.back(), "remove");
    EXPECT_FALSE(lock.requestStands);
  }
}

TEST(BaseLockWait, TheRequestIsMadeOnceAfterTheFirstRefusal) {
  FakeLock lock{2};
  notices::WaitForBaseLock(lock.Ops());
  EXPECT_EQ(lock.log, (std::vector<std::string>{"try", "create", "sleep", "try", "sleep", "try",
                                                "remove"}));
}

TEST(BaseLockWait, ALockNeverFreedGivesUpAfterThirtySecondsOfRetries) {
  FakeLock lock{-1};
  notices::LockWaitResult r = notices::WaitForBaseLock(lock.Ops());
  EXPECT_EQ(r.outcome, LockWaitOutcome::kStillLocked);
  EXPECT_EQ(lock.sleptMs, 30000);
  // One try comes before the first pause and one follows each pause, hence the extra 1.
  EXPECT_EQ(lock.tries, 30000 / platform::kWaitTryMilliseconds + 1);
  EXPECT_EQ(lock.log.back(), "remove");
  EXPECT_FALSE(lock.requestStands);
}

TEST(BaseLockWait, ARequestAlreadyStandingIsLeftAlone) {
  for (int busyFor : {3, -1}) {
    SCOPED_TRACE(busyFor);
    FakeLock lock{busyFor, true};
    notices::LockWaitResult r = notices::WaitForBaseLock(lock.Ops());
    EXPECT_EQ(r.outcome, busyFor < 0 ? LockWaitOutcome::kStillLocked : LockWaitOutcome::kLocked);
    EXPECT_FALSE(r.requestLeft);
    EXPECT_TRUE(lock.requestStands);
    // Another program's request must survive both a lock taken after 3 refusals and a wait that
    // gives up.
    EXPECT_EQ(std::count(lock.log.begin(), lock.log.end(), "remove"), 0);
  }
}

TEST(BaseLockWait, AFailingLockEndsTheWaitAndStillRemovesOurRequest) {
  FakeLock atOnce;
  atOnce.lockFails = true;
  EXPECT_EQ(notices::WaitForBaseLock(atOnce.Ops()).outcome, LockWaitOutcome::kFailed);
  EXPECT_EQ(atOnce.log, (std::vector<std::string>{"try"}));

  // Busy first, then failing.
  FakeLock later{-1};
  notices::LockWaitOps ops = later.Ops();
  // inner copies the original callback before ops.tryLock is replaced below; reaching it through
  // ops would make the lambda call itself. It runs first to count the try, so the third one fails.
  auto busyThenFail = [&, inner = ops.tryLock] {
    LockAttempt a = inner();
    return later.tries >= 3 ? LockAttempt::kFailed : a;
  };
  ops.tryLock = busyThenFail;
  EXPECT_EQ(notices::WaitForBaseLock(ops).outcome, LockWaitOutcome::kFailed);
  EXPECT_EQ(later.tries, 3);
  EXPECT_FALSE(later.requestStands);
}

TEST(BaseLockWait, ARequestThatCannotBeRemovedIsSaid) {
  FakeLock lock{2};
  lock.removeFails = true;
  notices::LockWaitResult r = notices::WaitForBaseLock(lock.Ops());
  // A failed removal is reported apart from the outcome, since the lock itself was taken.
  EXPECT_EQ(r.outcome, LockWaitOutcome::kLocked);
  EXPECT_TRUE(r.requestLeft);
}

}  // namespace
