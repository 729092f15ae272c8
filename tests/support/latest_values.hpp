// The plain model the rolling medians are held to (the latest values in a
// deque, sorted afresh for each question), and the table of pushes both are
// tried on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <vector>

namespace quotecheck {

struct LatestValues {
  std::size_t capacity;
  std::deque<double> values;

  void push(double v) {
    values.push_back(v);
    if (values.size() > capacity) values.pop_front();
  }
  double median() const {
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  std::size_t countBetween(double low, double high) const {
    return static_cast<std::size_t>(
        std::count_if(values.begin(), values.end(), [&](double x) { return x > low && x < high; }));
  }
};

// Pushes into a window of `capacity` and what it then holds.
struct WindowCase {
  const char* name;
  std::size_t capacity;
  std::vector<double> pushes;
  std::size_t size;
  double median;
};

inline const WindowCase kWindowCases[] = {
    {"one value", 3, {7}, 1, 7},
    {"two values: the mean of the middle two", 4, {1, 4}, 2, 2.5},
    {"odd count: the middle value, not the mean", 5, {1, 2, 3, 4, 100}, 5, 3},
    {"even count", 4, {1, 2, 10, 100}, 4, 6},
    // Full: the oldest leaves (3, 100, 100). One value too many would give
    // 2, 3, 100, 100: a median of 51.5.
    {"full: the oldest leaves first", 3, {1, 2, 3, 100, 100}, 3, 100},
    {"full, one push past", 3, {100, 1, 2, 3}, 3, 2},
    {"repeated values", 4, {5, 5, 5, 5, 5, 6}, 4, 5},
};

}  // namespace quotecheck
