// The words that start a program with its wall clock moved: libfaketime
// preloaded, the clock starting at a given moment and running on from it.
// The library is preloaded directly rather than through the faketime wrapper,
// whose semaphore outlives a wrapper that is killed, so that a later wrapper
// given the same process id refuses to start. The monotonic clock, which
// times every limit and wait, is left alone.
#pragma once

#include <string>
#include <vector>

namespace quotecheck {

// `wallClock` is "YYYY-MM-DD HH:MM:SS" in UTC; the program then follows.
inline std::vector<std::string> atWallClock(const std::string& libfaketime,
                                            const std::string& wallClock) {
  return {"/usr/bin/env", "TZ=UTC", "FAKETIME_DONT_FAKE_MONOTONIC=1", "LD_PRELOAD=" + libfaketime,
          "FAKETIME=@" + wallClock};
}

}  // namespace quotecheck
