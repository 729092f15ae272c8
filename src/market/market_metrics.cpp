#include "market/market_metrics.hpp"

namespace quotecheck {

void appendMarketGauges(Exposition& w, bool open, bool quotesExpected,
                        std::optional<double> nextChange) {
  w.single(metric::kMarketOpen, open ? 1 : 0);
  w.single(metric::kMarketQuotesExpected, quotesExpected ? 1 : 0);
  w.family(metric::kMarketNextChange);
  if (nextChange) w.sample(metric::kMarketNextChange.name, *nextChange);
}

}  // namespace quotecheck
