// The latest values of a series in a ring, O(1) a push, with their median
// and counts worked out on demand (O(n), by selection and a scan): for a
// series that moves on every tick and whose median is wanted rarely (once a
// minute, or on a tick that jumps). No allocation after construction.
#pragma once

#include <cstddef>
#include <vector>

namespace quotecheck {

struct ValueRing {
  explicit ValueRing(std::size_t capacity);

  std::vector<double> values;
  std::size_t next = 0;  // the slot the next push writes
  std::size_t size = 0;
  mutable std::vector<double> scratch;  // the selection's working copy, reserved up front
};

// The oldest value leaves first when the ring is full.
void pushRing(ValueRing& ring, double value);
void clearRing(ValueRing& ring);
// The median of the values held, the mean of the two middle ones for an even
// count; the ring must not be empty.
double ringMedian(const ValueRing& ring);
// How many of the values lie strictly between `low` and `high`.
std::size_t ringCountBetween(const ValueRing& ring, double low, double high);

}  // namespace quotecheck
