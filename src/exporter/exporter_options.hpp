// quotecheck_exporter's command line.
#pragma once

#include "cli/command_line.hpp"
#include "exporter/exporter_defaults.hpp"
#include "exporter/session_history.hpp"
#include "market/market_options.hpp"
#include "run/constants.hpp"
#include "run/quote_judge_settings.hpp"
#include "web/listen_address.hpp"

#include <chrono>
#include <string>

namespace quotecheck {

struct ExporterOptions {
  std::string host{kBackendHost};
  unsigned short port = kBackendPort;
  std::string backendRoot;  // --tick-root; empty: no tick-file metrics
  std::chrono::seconds tickFileInterval = kTickFileInterval;
  FeedKeepalive keepalive = kFeedKeepalive;
  ListenAddress listen{std::string(kExporterListenHost), kExporterPort};
  std::string telemetryPath{kDefaultTelemetryPath};
  std::string webConfigFile;                        // empty: plain HTTP, no authentication
  MarketOptions market;                             // when quotes are expected
  std::size_t historyLimit = kDefaultHistoryLimit;  // --history.limit
  QuoteJudgeSettings judge;                         // what the quote judge takes for a fault
};

enum class ExporterAction { run, help, version, usageError };

using ExporterOptionsParse = CommandLineParse<ExporterOptions, ExporterAction>;

ExporterOptionsParse parseExporterOptions(int argc, const char* const* argv);

// The usage synopsis, and the full help text with the defaults above.
extern const char* const kExporterUsage;
std::string exporterHelp();

}  // namespace quotecheck
