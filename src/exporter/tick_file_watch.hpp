// The backend's tick file for today, looked at every so often on a thread of
// its own, never on a scrape: a large file costs the scrape nothing. The log
// tells when it cannot be read at the start, and each change since.
#pragma once

#include "exporter/exporter_defaults.hpp"
#include "exporter/exporter_metrics.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quotecheck {

// Why a tick file could not be read, as the status JSON names it.
std::string_view tickFileErrorName(TickFileFailure failure);

// Why, in words, for the page and the log: "missing, no directory DIR
// (check --tick-root)", "permission denied", ...; "readable" for none.
std::string tickFileStateText(TickFileFailure failure, bool directoryMissing,
                              std::string_view directory);

struct TickFileWatch {
  std::string directory;  // holds YYYY-MM-DD.json
  std::chrono::milliseconds interval = kTickFileInterval;
  std::function<void(std::string_view)> note;
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
};

// How a look at the file ended.
struct TickFileState {
  TickFileFailure failure = TickFileFailure::missing;
  bool directoryMissing = false;  // with `missing`: the directory itself is
  bool operator==(const TickFileState&) const = default;
};

// One look at today's file, into `metrics`; its state, and the log's line
// for it given the state of the look before (none at the start): a line at
// the start only when the file cannot be read, then one at each change.
struct TickFileLook {
  TickFileState state;
  std::string line;  // empty: nothing to tell
};
TickFileLook readTodaysTickFile(const std::string& directory, TickFileMetrics& metrics,
                                const std::optional<TickFileState>& before);

// Looks at once, then every interval, until stopTickFileWatch; once that
// returns, it writes no more.
void runTickFileWatch(TickFileWatch& watch, TickFileMetrics& metrics);
void stopTickFileWatch(TickFileWatch& watch);

}  // namespace quotecheck
