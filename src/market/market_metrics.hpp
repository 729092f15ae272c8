// The market's three gauges, written alike by check_quotecheck's text file
// and quotecheck_exporter's /metrics.
#pragma once

#include "base/exposition.hpp"

#include <optional>

namespace quotecheck {

// quotecheck_market_open, quotecheck_market_quotes_expected and
// quotecheck_market_next_change_timestamp_seconds (epoch seconds; no sample
// without a next change, as with --market-hours always).
void appendMarketGauges(Exposition& w, bool open, bool quotesExpected,
                        std::optional<double> nextChange);

}  // namespace quotecheck
