// Decoding speed of feed messages and tick lists, with the heap allocations
// each decode makes (counted by replacing the global operator new).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <boost/json/basic_parser_impl.hpp>

#include "feed/tick_decode.hpp"

// The replacement operator delete below frees what the replacement operator
// new allocated with malloc; GCC cannot see that pairing.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace quotecheck {
namespace {

// A message as the backend sends it (109 bytes).
const std::string typical =
    R"({"type":"quote","symbol":"XAUUSD","bid":2650.45,"ask":2650.95,"spread":0.5,)"
    R"("timestamp":1765771200,"lp":"LMAX"})";

// The same with keys that only match ignoring case.
const std::string capitalised =
    R"({"Type":"quote","Symbol":"XAUUSD","Bid":2650.45,"Ask":2650.95,"Spread":0.5,)"
    R"("Timestamp":1765771200,"LP":"LMAX"})";

void decodeOne(benchmark::State& state, const std::string& message) {
  long before = allocations.load();
  for (auto _ : state) {
    TickDecode decoded = decodeTick(message);
    benchmark::DoNotOptimize(decoded);
    if (!decoded.error.empty()) state.SkipWithError(decoded.error.c_str());
  }
  state.counters["allocs"] =
      benchmark::Counter(double(allocations.load() - before), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * message.size());
}

void BM_DecodeTypicalTick(benchmark::State& state) {
  decodeOne(state, typical);
}
BENCHMARK(BM_DecodeTypicalTick);

void BM_DecodeTickCapitalisedKeys(benchmark::State& state) {
  decodeOne(state, capitalised);
}
BENCHMARK(BM_DecodeTickCapitalisedKeys);

// The floor set by the parser itself: the same message through Boost.JSON's
// basic_parser with a handler that does nothing.
struct NoOpHandler {
  using error_code = boost::json::error_code;
  using string_view = boost::json::string_view;
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) { return true; }
  bool on_object_end(std::size_t, error_code&) { return true; }
  bool on_array_begin(error_code&) { return true; }
  bool on_array_end(std::size_t, error_code&) { return true; }
  bool on_key_part(string_view, std::size_t, error_code&) { return true; }
  bool on_key(string_view, std::size_t, error_code&) { return true; }
  bool on_string_part(string_view, std::size_t, error_code&) { return true; }
  bool on_string(string_view, std::size_t, error_code&) { return true; }
  bool on_number_part(string_view, error_code&) { return true; }
  bool on_int64(std::int64_t, string_view, error_code&) { return true; }
  bool on_uint64(std::uint64_t, string_view, error_code&) { return true; }
  bool on_double(double, string_view, error_code&) { return true; }
  bool on_bool(bool, error_code&) { return true; }
  bool on_null(error_code&) { return true; }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }
};

// One parser for all messages, reset before each, as the decoder keeps one.
void BM_ParserAloneTypicalTick(benchmark::State& state) {
  boost::json::parse_options options;
  options.max_depth = 1000;
  boost::json::basic_parser<NoOpHandler> parser(options);
  for (auto _ : state) {
    parser.reset();
    boost::json::error_code ec;
    std::size_t used = parser.write_some(false, typical.data(), typical.size(), ec);
    benchmark::DoNotOptimize(used);
  }
}
BENCHMARK(BM_ParserAloneTypicalTick);

// A day's tick file of 10 000 typical ticks; the figure per tick is the time
// divided by 10 000.
void BM_DecodeTickList10k(benchmark::State& state) {
  std::string text = "[";
  for (int i = 0; i < 10000; ++i) text += (i ? ",\n" : "") + typical;
  text += "]";
  long before = allocations.load();
  for (auto _ : state) {
    TickListDecode decoded = decodeTickList(text);
    benchmark::DoNotOptimize(decoded);
    if (decoded.ticks.size() != 10000) state.SkipWithError("wrong tick count");
  }
  state.counters["allocs"] =
      benchmark::Counter(double(allocations.load() - before), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_DecodeTickList10k)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quotecheck
