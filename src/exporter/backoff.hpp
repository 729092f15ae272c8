// The wait between two passes at the feed: capped exponential with jitter,
// so a run of failures never turns into a busy loop against the backend and
// several exporters do not come back in step.
#pragma once

#include "base/clock.hpp"

#include <chrono>
#include <random>

namespace quotecheck {

inline constexpr std::chrono::milliseconds kFirstRetryWait{1000};
inline constexpr std::chrono::milliseconds kLongestRetryWait{30000};
// A feed that stayed open this long counts as a success: the next wait is
// the first one again.
inline constexpr std::chrono::seconds kFeedHeldLongEnough{30};

struct Backoff {
  int failures = 0;  // passes in a row that failed or held too briefly
  std::minstd_rand random{std::random_device{}()};
};

// The ceiling for the n-th failure in a row (n >= 1): 1 s, 2 s, 4 s, ... 30 s.
std::chrono::milliseconds retryCeiling(int failures);

// The next wait, drawn evenly between half the ceiling and the ceiling, never
// under the first wait: 1 s, 1-2 s, 2-4 s, 4-8 s, 8-16 s, then 15-30 s.
std::chrono::milliseconds nextRetryWait(Backoff& backoff);

// Forgets the failures once a feed has held long enough.
void noteFeedHeld(Backoff& backoff, Clock::duration held);

}  // namespace quotecheck
