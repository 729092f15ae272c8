// The value ring: the values it holds after each push, its median and counts
// against a plain sorted copy, and no allocation once built.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/value_ring.hpp"
#include "support/allocation_count.hpp"
#include "support/latest_values.hpp"

namespace quotecheck {
namespace {

TEST(ValueRing, HoldsTheLatestValuesAndTheirMedian) {
  for (const WindowCase& c : kWindowCases) {
    ValueRing ring(c.capacity);
    for (double v : c.pushes) pushRing(ring, v);
    EXPECT_EQ(ring.size, c.size) << c.name;
    EXPECT_EQ(ringMedian(ring), c.median) << c.name;
  }
}

TEST(ValueRing, MedianAndCountsMatchASortedCopy) {
  std::mt19937_64 random(13);
  std::uniform_int_distribution<int> cents(-300, 300);
  for (std::size_t capacity : {1u, 2u, 7u, 50u}) {
    ValueRing ring(capacity);
    LatestValues latest{capacity, {}};
    for (int i = 0; i < 2000; ++i) {
      if (i == 1000) {
        clearRing(ring);
        latest.values.clear();
      }
      double v = 2650 + cents(random) / 100.0;
      pushRing(ring, v);
      latest.push(v);
      ASSERT_EQ(ring.size, latest.values.size());
      ASSERT_EQ(ringMedian(ring), latest.median()) << "capacity " << capacity << " push " << i;
      double low = 2650 + cents(random) / 100.0;
      double high = low + (cents(random) + 300) / 100.0;
      ASSERT_EQ(ringCountBetween(ring, low, high), latest.countBetween(low, high));
    }
  }
}

TEST(ValueRing, PushesAndMediansAllocateNothingOnceBuilt) {
  if (!QUOTECHECK_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's runtime owns the heap";
  ValueRing ring(50);
  long before = test::heapAllocations.load();
  double sum = 0;
  for (int i = 0; i < 5000; ++i) {
    pushRing(ring, i % 97);
    sum += ringMedian(ring);
  }
  EXPECT_GT(sum, 0);
  EXPECT_EQ(test::heapAllocations.load() - before, 0);
}

}  // namespace
}  // namespace quotecheck
