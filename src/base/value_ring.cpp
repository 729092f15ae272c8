#include "base/value_ring.hpp"

#include <algorithm>

namespace quotecheck {

ValueRing::ValueRing(std::size_t capacity) {
  values.resize(capacity < 1 ? 1 : capacity);
  scratch.reserve(values.size());
}

void pushRing(ValueRing& ring, double value) {
  ring.values[ring.next] = value;
  ring.next = (ring.next + 1) % ring.values.size();
  if (ring.size < ring.values.size()) ++ring.size;
}

void clearRing(ValueRing& ring) {
  ring.next = 0;
  ring.size = 0;
}

double ringMedian(const ValueRing& ring) {
  std::vector<double>& copy = ring.scratch;
  // The held values are the first `size` slots until the ring is full, then all.
  copy.assign(ring.values.begin(), ring.values.begin() + static_cast<std::ptrdiff_t>(ring.size));
  auto middle = copy.begin() + static_cast<std::ptrdiff_t>(copy.size() / 2);
  std::nth_element(copy.begin(), middle, copy.end());
  if (copy.size() % 2 == 1) return *middle;
  double below = *std::max_element(copy.begin(), middle);
  return (below + *middle) / 2;
}

std::size_t ringCountBetween(const ValueRing& ring, double low, double high) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < ring.size; ++i)
    count += ring.values[i] > low && ring.values[i] < high;
  return count;
}

}  // namespace quotecheck
