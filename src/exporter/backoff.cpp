#include "exporter/backoff.hpp"

#include <algorithm>

namespace quotecheck {

std::chrono::milliseconds retryCeiling(int failures) {
  std::chrono::milliseconds ceiling = kFirstRetryWait;
  for (int i = 1; i < failures && ceiling < kLongestRetryWait; ++i) ceiling *= 2;
  return std::min(ceiling, kLongestRetryWait);
}

std::chrono::milliseconds nextRetryWait(Backoff& backoff) {
  ++backoff.failures;
  const auto ceiling = retryCeiling(backoff.failures);
  const auto floor = std::max(kFirstRetryWait, ceiling / 2);
  std::uniform_int_distribution<long long> pick(floor.count(), ceiling.count());
  return std::chrono::milliseconds(pick(backoff.random));
}

void noteFeedHeld(Backoff& backoff, Clock::duration held) {
  if (held >= kFeedHeldLongEnough) backoff.failures = 0;
}

}  // namespace quotecheck
