#include "exporter/metrics_pages.hpp"

#include "exporter/metrics_text.hpp"

#include <string_view>

namespace quotecheck {

namespace {

// Every answer about the feed is of its moment: never kept by a browser or a
// proxy.
Page statusAnswer(std::string_view contentType, std::string body) {
  Page page{200, std::string(contentType), std::move(body)};
  page.headers = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
  return page;
}

}  // namespace

PageHandler metricsPageHandler(MetricsPages pages) {
  return [pages = std::move(pages)](const PageRequest& request) -> Page {
    if (request.path == pages.telemetryPath)
      return {200, std::string(kMetricsContentType), pages.metricsText()};
    if (request.path == "/") {
      Page page = statusAnswer(kStatusPageType, statusPage(pages.status()));
      page.headers.emplace_back("Content-Security-Policy", kStatusPagePolicy);
      page.headers.emplace_back("Referrer-Policy", "no-referrer");
      return page;
    }
    if (request.path == kStatusJsonPath)
      return statusAnswer(kStatusJsonType, statusJson(pages.status()));
    return {
        404, "text/plain; charset=utf-8",
        "Not found: see " + pages.telemetryPath + ", / or " + std::string(kStatusJsonPath) + ".\n"};
  };
}

}  // namespace quotecheck
