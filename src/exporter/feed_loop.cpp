#include "exporter/feed_loop.hpp"

#include "console/format.hpp"
#include "exporter/backoff.hpp"

namespace quotecheck {

namespace {

std::string_view outcomeText(AttemptOutcome outcome) {
  switch (outcome) {
    case AttemptOutcome::healthFailed:
      return "backend not answering";
    case AttemptOutcome::loginFailed:
      return "login failed";
    case AttemptOutcome::refused:
      return "feed refused";
    case AttemptOutcome::opened:
      return "feed ended";
  }
  return "";
}

}  // namespace

void runFeedLoop(const RunConfig& config, ExporterMetrics& metrics, FeedLoopControl& control,
                 const std::function<void(std::string_view)>& note) {
  Backoff backoff;
  for (;;) {
    FeedPass pass = runFeedPass(config, metrics, control.stopper);
    std::unique_lock guard(control.stopper.lock);
    if (control.stopper.stopping) return;
    noteFeedHeld(backoff, pass.held);
    const auto wait = nextRetryWait(backoff);
    metrics.feed.retryWaitSeconds.set(std::chrono::duration<double>(wait).count());
    if (note) {
      std::string line = formatText("%s: %s; next attempt in %.1f s", outcomeText(pass.outcome),
                                    pass.error, std::chrono::duration<double>(wait).count());
      if (pass.outcome == AttemptOutcome::opened)
        line =
            formatText("feed was open %.1f s; ", std::chrono::duration<double>(pass.held).count()) +
            line;
      note(line);
    }
    if (control.wake.wait_for(guard, wait, [&] { return control.stopper.stopping; })) return;
  }
}

void stopFeedLoop(FeedLoopControl& control) {
  stopFeedPasses(control.stopper);
  control.wake.notify_all();
}

}  // namespace quotecheck
