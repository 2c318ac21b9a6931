// The bounded wait for the message base lock, over injected operations so that it runs
// the same against the host and against fakes.
#pragma once

#include <functional>

#include "platform/bounded_wait.h"

namespace notices {

using LockAttempt = platform::Attempt;

struct LockWaitOps {
  std::function<LockAttempt()> tryLock;  // never blocks; kFailed leaves a platform error
  std::function<void(int milliseconds)> sleep;
  // Creates MBUNLOCK.NOW exclusively; true only when this call made it (one already
  // there, or one that cannot be made, is nothing of ours to remove).
  std::function<bool()> createUnlockRequest;
  std::function<bool()> removeUnlockRequest;  // false when it could not be removed
};

enum class LockWaitOutcome {
  kLocked,       // the lock is held
  kStillLocked,  // another program held it for the whole wait (the night ends with 14)
  kFailed,       // tryLock failed; its platform error says why
};

struct LockWaitResult {
  LockWaitOutcome outcome = LockWaitOutcome::kLocked;
  bool requestLeft = false;  // the MBUNLOCK.NOW this call made could not be removed
};

// Takes the lock within the bounded wait, asking its holder to let go (MBUNLOCK.NOW) after the first refusal
// and removing that request again, whatever the outcome, only when this call made it.
LockWaitResult WaitForBaseLock(const LockWaitOps& ops);

}  // namespace notices
