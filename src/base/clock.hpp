// The clock every deadline, wait and interval in the programs is measured
// on: steady, so that setting the wall clock moves none of them.
#pragma once

#include <chrono>

namespace quotecheck {

using Clock = std::chrono::steady_clock;

}  // namespace quotecheck
