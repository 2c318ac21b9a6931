/*
 * Tries once, then alternates sleep and retry until the lock is taken, a try fails or the counted
 * wait runs out.
 */
#include "notices/base_lock.h"

namespace notices {

LockWaitResult WaitForBaseLock(const LockWaitOps& ops) {
  LockAttempt attempt = ops.tryLock();
  if (attempt == LockAttempt::kTaken) return {};
  if (attempt == LockAttempt::kFailed) return {LockWaitOutcome::kFailed};

  const bool madeRequest = ops.createUnlockRequest();
  // At most 30000 / 100 = 300 sleeps, each followed by a try, so 301 tries with the first.
  for (int waited = 0; attempt == LockAttempt::kBusy && waited < kLockWaitMilliseconds;
       waited += kLockRetryMilliseconds) {
    ops.sleep(kLockRetryMilliseconds);
    attempt = ops.tryLock();
  }
  LockWaitResult result;
  result.outcome = attempt == LockAttempt::kTaken  ? LockWaitOutcome::kLocked
                   : attempt == LockAttempt::kBusy ? LockWaitOutcome::kStillLocked
                                                   : LockWaitOutcome::kFailed;
  // requestLeft can be true while the lock is held, so the caller must still release it.
  if (madeRequest) result.requestLeft = !ops.removeUnlockRequest();
  return result;
}

}  // namespace notices
