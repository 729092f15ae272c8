// The rolling window: the values it holds after each push, its median
// against a plain sorted copy, and no allocation once built.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/rolling_window.hpp"
#define QUOTECHECK_DEFINE_ALLOCATION_COUNTER
#include "support/allocation_count.hpp"
#include "support/latest_values.hpp"

namespace quotecheck {
namespace {

TEST(RollingWindow, HoldsTheLatestValuesAndTheirMedian) {
  for (const WindowCase& c : kWindowCases) {
    RollingWindow window(c.capacity);
    for (double v : c.pushes) pushValue(window, v);
    EXPECT_EQ(windowSize(window), c.size) << c.name;
    EXPECT_EQ(windowMedian(window), c.median) << c.name;
  }
}

TEST(RollingWindow, MedianMatchesASortedCopy) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> cents(-300, 300);
  for (std::size_t capacity : {1u, 2u, 7u, 50u}) {
    RollingWindow window(capacity);
    LatestValues latest{capacity, {}};
    for (int i = 0; i < 2000; ++i) {
      double v = 2650 + cents(random) / 100.0;
      pushValue(window, v);
      latest.push(v);
      ASSERT_EQ(windowSize(window), latest.values.size());
      ASSERT_EQ(windowMedian(window), latest.median()) << "capacity " << capacity << " push " << i;
    }
  }
}

// Many equal values, and runs that rise or fall for longer than the window:
// the heaps' worst cases for the median's place.
TEST(RollingWindow, RunsAndRepeatsKeepTheMedianRight) {
  for (std::size_t capacity : {2u, 3u, 50u}) {
    RollingWindow window(capacity);
    LatestValues latest{capacity, {}};
    auto check = [&](double v) {
      pushValue(window, v);
      latest.push(v);
      ASSERT_EQ(windowMedian(window), latest.median()) << "capacity " << capacity << " at " << v;
    };
    for (int i = 0; i < 200; ++i) ASSERT_NO_FATAL_FAILURE(check(i));
    for (int i = 200; i > -200; --i) ASSERT_NO_FATAL_FAILURE(check(i));
    for (int i = 0; i < 200; ++i) ASSERT_NO_FATAL_FAILURE(check(i % 7 == 0 ? 5 : 4));
  }
}

TEST(RollingWindow, ClearedItStartsOverAndMovedItKeepsItsValues) {
  RollingWindow window(3);
  for (double v : {1.0, 2.0, 3.0}) pushValue(window, v);
  RollingWindow moved = std::move(window);
  EXPECT_EQ(windowMedian(moved), 2);
  clearWindow(moved);
  EXPECT_EQ(windowSize(moved), 0u);
  pushValue(moved, 9);
  EXPECT_EQ(windowMedian(moved), 9);
  EXPECT_EQ(windowCapacity(moved), 3u);
}

TEST(RollingWindow, PushesAllocateNothingOnceBuilt) {
  if (!QUOTECHECK_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's runtime owns the heap";
  RollingWindow window(1440);
  long before = test::heapAllocations.load();
  for (int i = 0; i < 5000; ++i) {
    pushValue(window, i % 97);
    if (i == 3000) clearWindow(window);
  }
  EXPECT_EQ(windowMedian(window), windowMedian(window));
  EXPECT_EQ(test::heapAllocations.load() - before, 0);
}

}  // namespace
}  // namespace quotecheck
