/*
 * Hands the injected operations to the platform's bounded wait and maps its final attempt to an
 * outcome; anything but taken or busy counts as a failure.
 */
#include "notices/base_lock.h"

namespace notices {

LockWaitResult WaitForBaseLock(const LockWaitOps& ops) {
  bool madeRequest = false;
  const LockAttempt attempt =
      platform::WaitBounded(ops.tryLock, ops.sleep, [&] { madeRequest = ops.createUnlockRequest(); });
  LockWaitResult result;
  result.outcome = attempt == LockAttempt::kTaken  ? LockWaitOutcome::kLocked
                   : attempt == LockAttempt::kBusy ? LockWaitOutcome::kStillLocked
                                                   : LockWaitOutcome::kFailed;
  // Without a request of its own, requestLeft stays false.
  if (madeRequest) result.requestLeft = !ops.removeUnlockRequest();
  return result;
}

}  // namespace notices
