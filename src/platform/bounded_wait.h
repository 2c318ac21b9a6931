// The one bounded wait of the program, for a lock another program may hold: a try every
// 100 ms for 30 s, counted in tries and not by the clock (a test or a faked time may hold
// the clock still).
#pragma once

#include <functional>

namespace platform {

inline constexpr int kWaitTryMilliseconds = 100;
inline constexpr int kWaitMilliseconds = 30000;
inline constexpr int kWaitSleeps = kWaitMilliseconds / kWaitTryMilliseconds;

enum class Attempt { kTaken, kBusy, kFailed };

// Tries until the try answers kTaken or kFailed, sleeping between tries, at most
// kWaitSleeps times; `firstRefused` runs once after the first kBusy, before the first
// sleep. The last answer: kBusy means the wait ran out.
inline Attempt WaitBounded(const std::function<Attempt()>& tryOnce, const std::function<void(int)>& sleep,
                           const std::function<void()>& firstRefused = nullptr) {
  Attempt attempt = tryOnce();
  if (attempt != Attempt::kBusy) return attempt;
  if (firstRefused) firstRefused();
  for (int slept = 0; attempt == Attempt::kBusy && slept < kWaitSleeps; ++slept) {
    sleep(kWaitTryMilliseconds);
    attempt = tryOnce();
  }
  return attempt;
}

}  // namespace platform
