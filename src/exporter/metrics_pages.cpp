#include "exporter/metrics_pages.hpp"

#include "exporter/metrics_text.hpp"

#include <string_view>

namespace quotecheck {

namespace {

std::string htmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string landingPage(std::string_view telemetryPath) {
  const std::string path = htmlEscaped(telemetryPath);
  return "<!DOCTYPE html>\n<html><head><title>quotecheck exporter</title></head><body>\n"
         "<h1>quotecheck exporter</h1>\n"
         "<p>Live XAUUSD quotes from the trading backend's feed, as Prometheus metrics.</p>\n"
         "<p><a href=\"" +
         path + "\">Metrics</a></p>\n</body></html>\n";
}

}  // namespace

PageHandler metricsPageHandler(MetricsPages pages) {
  return [pages = std::move(pages)](const PageRequest& request) -> Page {
    if (request.path == pages.telemetryPath)
      return {200, std::string(kMetricsContentType), pages.metricsText()};
    if (request.path == "/")
      return {200, "text/html; charset=utf-8", landingPage(pages.telemetryPath)};
    return {404, "text/plain; charset=utf-8", "Not found: see " + pages.telemetryPath + ".\n"};
  };
}

}  // namespace quotecheck
