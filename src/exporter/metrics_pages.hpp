// The exporter's pages, as the web server's handler: the metrics at the
// telemetry path, a landing page at "/" that links there, and "not found"
// for anything else.
#pragma once

#include "exporter/exporter_defaults.hpp"
#include "web/http_server.hpp"

#include <functional>
#include <string>

namespace quotecheck {

struct MetricsPages {
  std::string telemetryPath{kDefaultTelemetryPath};
  // Makes the body of each metrics answer, on the server's thread.
  std::function<std::string()> metricsText;
};

PageHandler metricsPageHandler(MetricsPages pages);

}  // namespace quotecheck
