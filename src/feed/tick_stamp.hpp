// Whether a tick's own timestamp can be taken as seconds of our clock.
#pragma once

#include <cstdint>

namespace quotecheck {

// A tick dated this far after the local clock is not taken as fresh: its age
// cannot be known.
inline constexpr double kLargestClockSkew = 5;
// Seconds since the epoch reach this only in the year 5138; milliseconds
// passed it in 1973.
inline constexpr double kMillisecondStamps = 1e11;

enum class StampKind { plausible, milliseconds, ahead };

inline StampKind judgeStamp(std::int64_t stamp, double now) {
  if (static_cast<double>(stamp) >= kMillisecondStamps) return StampKind::milliseconds;
  if (static_cast<double>(stamp) - now > kLargestClockSkew) return StampKind::ahead;
  return StampKind::plausible;
}

}  // namespace quotecheck
