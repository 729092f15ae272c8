// The plain model the rolling medians are held to: the latest values in a
// deque, sorted afresh for each question.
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

}  // namespace quotecheck
