// The latest values of a series with their running median: a push (which
// drops the oldest value of a full window) costs O(log n), the median O(1),
// and nothing is allocated after construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quotecheck {

// A ring of at most `capacity` values, split into two heaps around the
// median: a max-heap of the lower half and a min-heap of the upper half,
// each slot knowing its place in its heap, so that the oldest value leaves
// in O(log n) too. Values must be numbers (never NaN: they are ordered).
struct RollingWindow {
  explicit RollingWindow(std::size_t capacity);

  struct Entry {
    double value;
    std::uint32_t slot;  // its place in the ring
  };
  std::vector<std::uint32_t> place;  // by ring slot: its index in its heap
  std::vector<std::uint8_t> inLow;   // by ring slot: 1 in the lower heap, 0 in the upper
  std::vector<Entry> low;            // a max-heap of the lower half
  std::vector<Entry> high;           // a min-heap of the upper half
  std::size_t oldest = 0;            // the ring slot the next push takes over once full
  std::size_t size = 0;
};

std::size_t windowCapacity(const RollingWindow& window);
std::size_t windowSize(const RollingWindow& window);

// O(log n): the oldest value leaves first when the window is full.
void pushValue(RollingWindow& window, double value);
// Empties the window; its memory stays for the values to come.
void clearWindow(RollingWindow& window);

// The median: the middle value, or the mean of the two middle ones; the
// window must not be empty. O(1).
double windowMedian(const RollingWindow& window);

}  // namespace quotecheck
