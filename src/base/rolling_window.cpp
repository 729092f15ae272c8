#include "base/rolling_window.hpp"

namespace quotecheck {
namespace {

using Entry = RollingWindow::Entry;
using Heap = std::vector<Entry>;

// Whether `a` belongs above `b`: the larger value in the lower half's
// max-heap, the smaller in the upper half's min-heap.
bool above(bool isLow, const Entry& a, const Entry& b) {
  return isLow ? a.value > b.value : a.value < b.value;
}

void put(RollingWindow& w, Heap& heap, std::size_t at, const Entry& entry) {
  heap[at] = entry;
  w.place[entry.slot] = static_cast<std::uint32_t>(at);
}

void siftUp(RollingWindow& w, Heap& heap, bool isLow, std::size_t at) {
  Entry entry = heap[at];
  while (at > 0) {
    std::size_t parent = (at - 1) / 2;
    if (!above(isLow, entry, heap[parent])) break;
    put(w, heap, at, heap[parent]);
    at = parent;
  }
  put(w, heap, at, entry);
}

void siftDown(RollingWindow& w, Heap& heap, bool isLow, std::size_t at) {
  Entry entry = heap[at];
  std::size_t n = heap.size();
  for (;;) {
    std::size_t child = 2 * at + 1;
    if (child >= n) break;
    if (child + 1 < n && above(isLow, heap[child + 1], heap[child])) ++child;
    if (!above(isLow, heap[child], entry)) break;
    put(w, heap, at, heap[child]);
    at = child;
  }
  put(w, heap, at, entry);
}

void insert(RollingWindow& w, bool isLow, const Entry& entry) {
  Heap& heap = isLow ? w.low : w.high;
  w.inLow[entry.slot] = isLow;
  heap.push_back(entry);  // within the capacity reserved up front
  siftUp(w, heap, isLow, heap.size() - 1);
}

Entry takeTop(RollingWindow& w, bool isLow) {
  Heap& heap = isLow ? w.low : w.high;
  Entry top = heap.front();
  Entry last = heap.back();
  heap.pop_back();
  if (!heap.empty()) {
    put(w, heap, 0, last);
    siftDown(w, heap, isLow, 0);
  }
  return top;
}

void remove(RollingWindow& w, std::uint32_t slot) {
  bool isLow = w.inLow[slot];
  Heap& heap = isLow ? w.low : w.high;
  std::size_t at = w.place[slot];
  Entry last = heap.back();
  heap.pop_back();
  if (at == heap.size()) return;
  put(w, heap, at, last);
  siftUp(w, heap, isLow, at);
  siftDown(w, heap, isLow, w.place[last.slot]);
}

// The lower half holds as many values as the upper half, or one more.
void rebalance(RollingWindow& w) {
  if (w.low.size() > w.high.size() + 1)
    insert(w, false, takeTop(w, true));
  else if (w.high.size() > w.low.size())
    insert(w, true, takeTop(w, false));
}

}  // namespace

RollingWindow::RollingWindow(std::size_t capacity) {
  if (capacity < 1) capacity = 1;
  place.resize(capacity);
  inLow.resize(capacity);
  low.reserve(capacity);
  high.reserve(capacity);
}

std::size_t windowCapacity(const RollingWindow& window) {
  return window.place.size();
}

std::size_t windowSize(const RollingWindow& window) {
  return window.size;
}

void pushValue(RollingWindow& w, double value) {
  std::size_t capacity = w.place.size();
  std::uint32_t slot;
  if (w.size == capacity) {
    slot = static_cast<std::uint32_t>(w.oldest);
    remove(w, slot);
    w.oldest = (w.oldest + 1) % capacity;
  } else {
    slot = static_cast<std::uint32_t>((w.oldest + w.size) % capacity);
    ++w.size;
  }
  bool toLow = w.low.empty() || value <= w.low.front().value;
  insert(w, toLow, {value, slot});
  rebalance(w);
}

void clearWindow(RollingWindow& w) {
  w.low.clear();
  w.high.clear();
  w.oldest = 0;
  w.size = 0;
}

double windowMedian(const RollingWindow& w) {
  double lower = w.low.front().value;
  if (w.low.size() > w.high.size()) return lower;
  return (lower + w.high.front().value) / 2;
}

}  // namespace quotecheck
