#pragma once

#include <cstdint>
#include <mutex>

namespace quotecheck {

// What the quote reader has seen of XAUUSD, read by the run for its verdict.
struct QuoteTally {
  std::mutex lock;  // guards the three values below
  std::int64_t tickCount = 0;
  double lastBid = 0;
  double lastAsk = 0;
};

}  // namespace quotecheck
