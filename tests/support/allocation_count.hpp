// Heap allocations counted, for tests and benchmarks that hold a path to
// none. One file of a program defines QUOTECHECK_DEFINE_ALLOCATION_COUNTER before it
// includes this, and so replaces the global operator new. Not under the
// sanitizers, whose runtimes own the heap.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUOTECHECK_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUOTECHECK_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef QUOTECHECK_COUNTS_ALLOCATIONS
#define QUOTECHECK_COUNTS_ALLOCATIONS 1
#endif

namespace quotecheck::test {
inline std::atomic<long> heapAllocations{0};
}  // namespace quotecheck::test

#if QUOTECHECK_COUNTS_ALLOCATIONS && defined(QUOTECHECK_DEFINE_ALLOCATION_COUNTER)
// The replacement operator delete frees what the replacement operator new
// took with malloc; GCC cannot see that pairing.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  quotecheck::test::heapAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#endif
