// Moments and lengths of time as the status page and the log write them.
#pragma once

#include <string>

namespace quotecheck {

// "2026-12-18 00:23:42 UTC" for seconds since the epoch.
std::string utcText(double epochSeconds);

// A length of time a person reads at a glance: "0.4 s", "12.5 s", "4 min 12 s",
// "2 h 5 min", "3 d 4 h".
std::string lengthText(double seconds);

}  // namespace quotecheck
