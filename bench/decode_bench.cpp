// Decoding speed of feed messages and tick lists, with the heap allocations
// each decode makes (counted by replacing the global operator new).
#include <benchmark/benchmark.h>

#include <string>

#include <boost/json/basic_parser_impl.hpp>

#include "json/json_no_op_handler.hpp"
#include "json/json_text.hpp"
#include "json/tick_decode.hpp"
#include "json/tick_list_summary.hpp"
#define QUOTECHECK_DEFINE_ALLOCATION_COUNTER
#include "support/allocation_count.hpp"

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

// The typical message with its provider name cut inside a character, as a
// backend that cuts names by bytes writes it: the byte reads as U+FFFD.
const std::string invalidUtf8 =
    R"({"type":"quote","symbol":"XAUUSD","bid":2650.45,"ask":2650.95,"spread":0.5,)"
    "\"timestamp\":1765771200,\"lp\":\"Z\xC3\"}";

// The typical message with a provider name holding a surrogate pair escape.
const std::string surrogatePair =
    R"({"type":"quote","symbol":"XAUUSD","bid":2650.45,"ask":2650.95,"spread":0.5,)"
    R"("timestamp":1765771200,"lp":"\ud83d\ude00"})";

// The same with a lone surrogate escape, which is decoded a second time.
const std::string loneSurrogate =
    R"({"type":"quote","symbol":"XAUUSD","bid":2650.45,"ask":2650.95,"spread":0.5,)"
    R"("timestamp":1765771200,"lp":"\ud83d"})";

void decodeOne(benchmark::State& state, const std::string& message) {
  long before = test::heapAllocations.load();
  for (auto _ : state) {
    TickDecode decoded = decodeTick(message);
    benchmark::DoNotOptimize(decoded);
    if (!decoded.error.empty()) state.SkipWithError(decoded.error.c_str());
  }
  state.counters["allocs"] = benchmark::Counter(double(test::heapAllocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * message.size());
}

void BM_DecodeTypicalTick(benchmark::State& state) {
  decodeOne(state, typical);
}
BENCHMARK(BM_DecodeTypicalTick);

void BM_DecodeTickInvalidUtf8(benchmark::State& state) {
  decodeOne(state, invalidUtf8);
}
BENCHMARK(BM_DecodeTickInvalidUtf8);

void BM_DecodeTickSurrogatePair(benchmark::State& state) {
  decodeOne(state, surrogatePair);
}
BENCHMARK(BM_DecodeTickSurrogatePair);

void BM_DecodeTickLoneSurrogate(benchmark::State& state) {
  decodeOne(state, loneSurrogate);
}
BENCHMARK(BM_DecodeTickLoneSurrogate);

void BM_DecodeTickCapitalisedKeys(benchmark::State& state) {
  decodeOne(state, capitalised);
}
BENCHMARK(BM_DecodeTickCapitalisedKeys);

// The floor set by the parser itself: the same message through Boost.JSON's
// basic_parser with a handler that does nothing (NoOpHandler).
// One parser for all messages, reset before each, as the decoder keeps one.
void BM_ParserAloneTypicalTick(benchmark::State& state) {
  boost::json::basic_parser<NoOpHandler> parser(jsonOptions());
  for (auto _ : state) {
    parser.reset();
    boost::json::error_code ec;
    std::size_t used = parser.write_some(false, typical.data(), typical.size(), ec);
    benchmark::DoNotOptimize(used);
  }
}
BENCHMARK(BM_ParserAloneTypicalTick);

// A day's tick file of 10 000 typical ticks, decoded as the programs read a
// tick file: in 64 KiB pieces, keeping the count and the last tick. The
// figure per tick is the time divided by 10 000.
void BM_TickListSummary10k(benchmark::State& state) {
  std::string text = "[";
  for (int i = 0; i < 10000; ++i) text += (i ? ",\n" : "") + typical;
  text += "]";
  constexpr std::size_t kPiece = 64 * 1024;
  long before = test::heapAllocations.load();
  for (auto _ : state) {
    LastTickSink last;
    TickListStream stream(last);
    for (std::size_t at = 0; at < text.size(); at += kPiece)
      writeTickListPiece(stream, std::string_view(text).substr(at, kPiece));
    TickListSummary summary = tickListSummary(last, finishTickList(stream));
    benchmark::DoNotOptimize(summary);
    if (summary.count != 10000) state.SkipWithError("wrong tick count");
  }
  state.counters["allocs"] = benchmark::Counter(double(test::heapAllocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_TickListSummary10k)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quotecheck
