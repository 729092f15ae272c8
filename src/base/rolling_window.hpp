// The latest values of a series, kept in arrival order and sorted at once:
// rolling medians and rank counts in O(log n), no allocation after
// construction.
#pragma once

#include <cstddef>
#include <memory>

namespace quotecheck {

struct RollingWindowStorage;

// At most `capacity` values; a push into a full window drops the oldest.
// Values must be numbers (never NaN: they are ordered).
struct RollingWindow {
  explicit RollingWindow(std::size_t capacity);
  ~RollingWindow();
  RollingWindow(RollingWindow&&) noexcept;
  RollingWindow& operator=(RollingWindow&&) noexcept;

  std::unique_ptr<RollingWindowStorage> storage;  // at a fixed address: its pool is its own
};

std::size_t windowCapacity(const RollingWindow& window);
std::size_t windowSize(const RollingWindow& window);

// O(log n): the oldest value leaves first when the window is full.
void pushValue(RollingWindow& window, double value);
// Empties the window; its memory stays for the values to come.
void clearWindow(RollingWindow& window);

// The k-th smallest value, from 0; k < windowSize.
double nthSmallest(const RollingWindow& window, std::size_t k);
// The median: the middle value, or the mean of the two middle ones; the
// window must not be empty.
double windowMedian(const RollingWindow& window);
// How many values lie strictly between `low` and `high`.
std::size_t countBetween(const RollingWindow& window, double low, double high);
// How many values equal `value`.
std::size_t countEqual(const RollingWindow& window, double value);

}  // namespace quotecheck
