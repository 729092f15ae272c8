// quotecheck_exporter's command line.
#pragma once

#include "cli/command_line.hpp"
#include "exporter/exporter_defaults.hpp"
#include "exporter/metrics_server.hpp"
#include "market/market_options.hpp"
#include "run/constants.hpp"

#include <chrono>
#include <string>

namespace quotecheck {

struct ExporterOptions {
  std::string host{kBackendHost};
  unsigned short port = kBackendPort;
  std::string tickRoot;  // the backend's root; empty: no tick-file metrics
  std::chrono::seconds tickFileInterval = kTickFileInterval;
  FeedKeepalive keepalive = kFeedKeepalive;
  ListenAddress listen{std::string(kExporterListenHost), kExporterPort};
  std::string telemetryPath{kDefaultTelemetryPath};
  std::string webConfigFile;  // empty: plain HTTP, no authentication
  MarketOptions market;       // when quotes are expected
};

enum class ExporterAction { run, help, version, usageError };

using ExporterOptionsParse = CommandLineParse<ExporterOptions, ExporterAction>;

ExporterOptionsParse parseExporterOptions(int argc, const char* const* argv);

// The usage synopsis and the full help text, the market hours file's format
// among it.
extern const char* const kExporterUsage;
extern const std::string kExporterHelp;

}  // namespace quotecheck
