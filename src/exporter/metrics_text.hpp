// The metrics in the Prometheus text exposition format (version 0.0.4).
#pragma once

#include "base/exposition.hpp"
#include "exporter/exporter_metrics.hpp"
#include "exporter/process_stats.hpp"
#include "market/market_clock.hpp"

#include <optional>
#include <string>

namespace quotecheck {

inline constexpr std::string_view kMetricsContentType = kExpositionContentType;

// Every family with HELP and TYPE; a gauge with nothing to show yet (no tick
// so far) has no sample, except the latest receipt, which holds the start
// until a tick comes. The market's gauges come with its state; the quote
// judge's families and the quote seconds from `quality`, as read for this
// scrape (readQuoteQuality).
void appendMetricsText(std::string& out, const ExporterMetrics& metrics,
                       const ProcessStats& process,
                       const std::optional<MarketState>& market = std::nullopt,
                       const QuoteQualityView& quality = {});

}  // namespace quotecheck
