#include "market/market_metrics.hpp"

namespace quotecheck {

void appendMarketGauges(Exposition& w, bool open, bool quotesExpected,
                        std::optional<double> nextChange) {
  w.gauge("quotecheck_market_open", "Whether the market schedule says open (1) or closed (0).",
          open ? 1 : 0);
  w.gauge("quotecheck_market_quotes_expected",
          "Whether quotes are expected (1): the market open and past the grace after the open; "
          "silence alerts count only then.",
          quotesExpected ? 1 : 0);
  w.family("quotecheck_market_next_change_timestamp_seconds", "gauge",
           "When the market next opens (while closed) or closes (while open), in seconds since "
           "the epoch; absent with --market-hours always.");
  if (nextChange) w.sample("quotecheck_market_next_change_timestamp_seconds", *nextChange);
}

}  // namespace quotecheck
