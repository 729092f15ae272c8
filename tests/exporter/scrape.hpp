// Reading an exporter's /metrics the way Prometheus does, and awaiting a
// value there instead of sleeping.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/backend_clients.hpp"

namespace quotecheck {

inline std::string scrapeText(unsigned short port) {
  auto reply = backend::clients::exchange(port, backend::clients::request("GET", "/metrics"));
  return reply.ec ? std::string() : reply.body;
}

// The value of the sample whose name and labels are exactly `series`, such
// as `quotecheck_feed_up` or `x_total{outcome="opened"}`.
inline std::optional<double> sampleValue(const std::string& text, const std::string& series) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (line.size() > series.size() && line.compare(0, series.size(), series) == 0 &&
        line[series.size()] == ' ')
      return std::stod(line.substr(series.size() + 1));
  return std::nullopt;
}

// Scrapes until `ready` holds for a scrape's text, or `limit` passes;
// returns the last scrape.
inline std::string awaitScrape(unsigned short port,
                               const std::function<bool(const std::string&)>& ready,
                               std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::string text = scrapeText(port);
    if (ready(text) || std::chrono::steady_clock::now() > deadline) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the poll's pace
  }
}

// Scrapes until `ready` holds for the value of `series` (absent counts as
// not ready), or 30 s pass; returns the last scrape.
inline std::string awaitSample(unsigned short port, const std::string& series,
                               const std::function<bool(double)>& ready,
                               std::chrono::seconds limit = std::chrono::seconds(30)) {
  return awaitScrape(
      port,
      [&](const std::string& text) {
        auto value = sampleValue(text, series);
        return value && ready(*value);
      },
      limit);
}

using SampleValues = std::vector<std::pair<std::string, double>>;

// Scrapes until every series in `expected` shows exactly its value (the
// exporter updates its counters one after another, so a scrape may catch some
// of them moved and others not yet), or 30 s pass; returns the last scrape.
inline std::string awaitSamples(unsigned short port, const SampleValues& expected) {
  return awaitScrape(port, [&](const std::string& text) {
    for (const auto& [series, value] : expected)
      if (sampleValue(text, series) != value) return false;
    return true;
  });
}

}  // namespace quotecheck
