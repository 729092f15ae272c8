// The backend's tick file for today, looked at every so often on a thread of
// its own, never on a scrape: a large file costs the scrape nothing.
#pragma once

#include "exporter/exporter_defaults.hpp"
#include "exporter/exporter_metrics.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace quotecheck {

struct TickFileWatch {
  std::string directory;  // holds YYYY-MM-DD.json
  std::chrono::milliseconds interval = kTickFileInterval;
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
};

// One look at today's file, into `metrics`.
void readTodaysTickFile(const std::string& directory, TickFileMetrics& metrics);

// Looks at once, then every interval, until stopTickFileWatch.
void runTickFileWatch(TickFileWatch& watch, TickFileMetrics& metrics);
void stopTickFileWatch(TickFileWatch& watch);

}  // namespace quotecheck
