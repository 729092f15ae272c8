#include "base/rolling_window.hpp"

#include <boost/multi_index/identity.hpp>
#include <boost/multi_index/ranked_index.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include <memory_resource>

namespace quotecheck {

namespace bmi = boost::multi_index;

// Arrival order (to drop the oldest) and a ranked tree (an order-statistic
// tree: the k-th value and a value's rank in O(log n)) over the same nodes.
using WindowValues =
    bmi::multi_index_container<double,
                               bmi::indexed_by<bmi::sequenced<>,
                                               bmi::ranked_non_unique<bmi::identity<double>>>,
                               std::pmr::polymorphic_allocator<double>>;

struct RollingWindowStorage {
  explicit RollingWindowStorage(std::size_t capacity)
      : capacity(capacity),
        pool(std::pmr::pool_options{.max_blocks_per_chunk = capacity + 1,
                                    .largest_required_pool_block = 0},
             std::pmr::new_delete_resource()),
        values(WindowValues::ctor_args_list(), std::pmr::polymorphic_allocator<double>(&pool)) {
    // Every node the window will ever hold, taken from the system now and
    // kept in the pool's free list: later pushes only reuse them.
    for (std::size_t i = 0; i < capacity; ++i) values.push_back(0.0);
    values.clear();
  }

  std::size_t capacity;
  std::pmr::unsynchronized_pool_resource pool;
  WindowValues values;
};

RollingWindow::RollingWindow(std::size_t capacity)
    : storage(std::make_unique<RollingWindowStorage>(capacity < 1 ? 1 : capacity)) {}
RollingWindow::~RollingWindow() = default;
RollingWindow::RollingWindow(RollingWindow&&) noexcept = default;
RollingWindow& RollingWindow::operator=(RollingWindow&&) noexcept = default;

std::size_t windowCapacity(const RollingWindow& window) {
  return window.storage->capacity;
}

std::size_t windowSize(const RollingWindow& window) {
  return window.storage->values.size();
}

void pushValue(RollingWindow& window, double value) {
  WindowValues& values = window.storage->values;
  // The oldest goes first, so the window never needs a node beyond its capacity.
  if (values.size() >= window.storage->capacity) values.pop_front();
  values.push_back(value);
}

void clearWindow(RollingWindow& window) {
  window.storage->values.clear();
}

double nthSmallest(const RollingWindow& window, std::size_t k) {
  return *window.storage->values.get<1>().nth(k);
}

double windowMedian(const RollingWindow& window) {
  const auto& sorted = window.storage->values.get<1>();
  std::size_t n = sorted.size();
  auto upper = sorted.nth(n / 2);
  if (n % 2 == 1) return *upper;
  return (*std::prev(upper) + *upper) / 2;
}

std::size_t countBetween(const RollingWindow& window, double low, double high) {
  const auto& sorted = window.storage->values.get<1>();
  std::size_t below = sorted.lower_bound_rank(high);  // values < high
  std::size_t upTo = sorted.upper_bound_rank(low);    // values <= low
  return below > upTo ? below - upTo : 0;
}

std::size_t countEqual(const RollingWindow& window, double value) {
  const auto& sorted = window.storage->values.get<1>();
  return sorted.upper_bound_rank(value) - sorted.lower_bound_rank(value);
}

}  // namespace quotecheck
