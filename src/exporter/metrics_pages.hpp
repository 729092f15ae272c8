// The exporter's pages, as the web server's handler: the metrics at the
// telemetry path, the status page at "/", the status as JSON at
// /api/status, and "not found" for anything else.
#pragma once

#include "exporter/exporter_defaults.hpp"
#include "exporter/status_report.hpp"
#include "web/http_server.hpp"

#include <functional>
#include <string>

namespace quotecheck {

struct MetricsPages {
  std::string telemetryPath{kDefaultTelemetryPath};
  // Makes the body of each metrics answer, on the server's thread.
  std::function<std::string()> metricsText;
  // Gathers what the status page and the status JSON show, likewise.
  std::function<StatusReport()> status;
};

PageHandler metricsPageHandler(MetricsPages pages);

}  // namespace quotecheck
