// The exporter's feed thread: one feed held open and read; when it ends or
// cannot be opened, a wait (backoff.hpp) and a new pass from the health check.
#pragma once

#include "exporter/feed_adapter.hpp"

#include <condition_variable>
#include <functional>
#include <string_view>

namespace quotecheck {

struct FeedLoopControl {
  FeedStopper stopper;
  std::condition_variable wake;  // with stopper.lock: ends a wait early
};

// Runs until stopFeedLoop; `note` gets one line per pass (never the token),
// and none once stopFeedLoop has returned.
// Each wait lasts `retryWaitScale` times the wait the schedule drew.
void runFeedLoop(const RunConfig& config, ExporterMetrics& metrics, FeedLoopControl& control,
                 const std::function<void(std::string_view)>& note, double retryWaitScale);

void stopFeedLoop(FeedLoopControl& control);

}  // namespace quotecheck
