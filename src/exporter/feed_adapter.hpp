// One pass at the backend for the exporter: health, login and feed, then the
// open feed read until it ends. The only file that knows how the run's parts
// are called; the rest of the exporter sees metrics and outcomes.
#pragma once

#include "base/clock.hpp"
#include "exporter/exporter_metrics.hpp"
#include "net/cancel_signal.hpp"
#include "run/run_config.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quotecheck {

struct FeedConnection;

// Lets another thread end the pass in progress, and any later one at once:
// a health check, a login or a handshake that hangs included.
struct FeedStopper {
  std::mutex lock;
  bool stopping = false;
  CancelSignal cancel;
  std::shared_ptr<FeedConnection> open;  // the feed being read, if any
};

void stopFeedPasses(FeedStopper& stopper);

struct FeedPass {
  AttemptOutcome outcome = AttemptOutcome::healthFailed;
  std::string error;       // why the feed did not open, or why it ended
  FeedEnd end;             // an open feed's end (closedByUs when it was stopped)
  Clock::duration held{};  // how long the feed stayed open
};

// The stages of `config` (its backend, login and exchange limits; the
// window and the tick file are not the exporter's), then the feed read.
// Counts the attempt and, while the feed is open, every message into
// `metrics`; calls `opened` once the feed is open, unless the stopper was
// used first; returns when the feed ends or the stopper is used.
FeedPass runFeedPass(const RunConfig& config, ExporterMetrics& metrics, FeedStopper& stopper,
                     const std::function<void()>& opened);

}  // namespace quotecheck
