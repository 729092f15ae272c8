// A wall-clock moment as seconds since the epoch, with its fraction: how
// metrics and the quote judge's receipt times give a moment.
#pragma once

#include <chrono>

namespace quotecheck {

inline double epochSeconds(std::chrono::system_clock::time_point when) {
  return std::chrono::duration<double>(when.time_since_epoch()).count();
}

// The wall clock now, so.
inline double epochSecondsNow() {
  return epochSeconds(std::chrono::system_clock::now());
}

}  // namespace quotecheck
