// A Prometheus histogram with fixed bounds, written by one thread, read by any.
#pragma once

#include "exporter/counter.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace quotecheck {

inline constexpr std::size_t kMaxBuckets = 16;

struct Histogram {
  std::span<const double> bounds;  // upper bounds, ascending; +Inf is implied
  // One count per bound (not cumulative: the writer touches one bucket), and
  // one for what lies above the last.
  std::array<OwnedCounter, kMaxBuckets + 1> counts{};
  OwnedGauge sum;

  explicit Histogram(std::span<const double> b) : bounds(b) {}

  void observe(double value) {
    std::size_t i = 0;
    while (i < bounds.size() && value > bounds[i]) ++i;
    counts[i].add();
    sum.set(sum.read() + value);
  }
};

}  // namespace quotecheck
