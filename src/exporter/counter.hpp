// Counters and gauges one thread writes and any thread reads, without a lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace quotecheck {

// Written by one thread only (the feed's or the tick file's), so an update is
// a plain load and store: no locked instruction on the per-tick path.
struct OwnedCounter {
  std::atomic<std::uint64_t> value{0};
  void add(std::uint64_t n = 1) {
    value.store(value.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
  }
  std::uint64_t read() const { return value.load(std::memory_order_relaxed); }
};

struct OwnedGauge {
  std::atomic<double> value{0};
  void set(double v) { value.store(v, std::memory_order_relaxed); }
  double read() const { return value.load(std::memory_order_relaxed); }
};

}  // namespace quotecheck
