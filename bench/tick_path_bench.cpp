// The whole per-tick path of the quote reader after the frame is read:
// decode the message, count it, and have quotecheck's console report format
// the tick line; once per socket read's worth of messages, hand the count to
// the tally and write the lines (to /dev/null here).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/console_report.hpp"
#include "base/log.hpp"
#include "feed/quote_reader.hpp"
#include "json/tick_decode.hpp"

namespace {

void BM_TickPath(benchmark::State& state) {
  int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  quotecheck::setLogDescriptor(devNull);
  // Two messages in turn, so every line carries a change marker.
  const std::string messages[] = {
      R"({"type":"quote","symbol":"XAUUSD","bid":2650.45,"ask":2650.95,"spread":0.5,)"
      R"("timestamp":1765771200,"lp":"LMAX"})",
      R"({"type":"quote","symbol":"XAUUSD","bid":2650.95,"ask":2651.45,"spread":0.5,)"
      R"("timestamp":1765771200,"lp":"LMAX"})",
  };
  quotecheck::QuoteTally tally;
  quotecheck::FeedTally mine;
  quotecheck::ConsoleReport report(7999, std::nullopt);
  quotecheck::FeedReport& seam = report;
  // As in a flood: some 580 typical messages arrive with each 64 KiB socket
  // read, and their count and lines are handed over together.
  constexpr std::size_t kBatch = 580;
  auto arrived = std::chrono::steady_clock::now();
  std::size_t i = 0;
  for (auto _ : state) {
    quotecheck::TickDecode decoded = quotecheck::decodeTick(messages[i++ & 1]);
    seam.feedMessage(decoded.tick);
    if (decoded.tick.Symbol == quotecheck::kGoldSymbol)
      quotecheck::countGoldTick(mine, decoded.tick, arrived, seam);
    if (i % kBatch == 0) {
      quotecheck::handOverBatch(tally, mine, seam);
      arrived = std::chrono::steady_clock::now();
    }
  }
  quotecheck::handOverBatch(tally, mine, seam);
  benchmark::DoNotOptimize(tally.tickCount);
  quotecheck::setLogDescriptor(STDERR_FILENO);
  ::close(devNull);
}
BENCHMARK(BM_TickPath);

}  // namespace
