// The exporter's own process, as Prometheus client libraries report it.
#pragma once

#include <optional>

namespace quotecheck {

struct ProcessStats {
  std::optional<double> cpuSeconds;  // user + system
  std::optional<double> residentBytes;
  std::optional<double> virtualBytes;
  std::optional<double> openFds;
  std::optional<double> maxFds;
  std::optional<double> startTime;  // seconds since the epoch
};

// Read from /proc/self; what cannot be read is left out.
ProcessStats readProcessStats();

}  // namespace quotecheck
