#include "exporter/feed_loop.hpp"

#include "base/clock.hpp"
#include "base/epoch_seconds.hpp"
#include "base/format.hpp"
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

template <class Duration>
double seconds(Duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

void runFeedLoop(const RunConfig& config, ExporterMetrics& metrics, FeedLoopControl& control,
                 const std::function<void(std::string_view)>& note, double retryWaitScale) {
  Backoff backoff;
  int failedInARow = 0;  // passes that did not open the feed since it last did
  auto downSince = Clock::now();
  double openedAt = 0;
  auto say = [&](const std::string& line) {
    if (note) note(line);
  };
  const auto opened = [&] {
    openedAt = epochSecondsNow();
    noteFeedOpened(metrics.sessions, openedAt);
    say(formatText("feed open at %s:%d", config.host, config.port));
    if (failedInARow > 0)
      say(formatText("feed recovered after %d failed attempt%s, %.1f s without a feed",
                     failedInARow, failedInARow == 1 ? "" : "s",
                     seconds(Clock::now() - downSince)));
    failedInARow = 0;
  };
  // Each line is written under the stopper's lock, after a look at whether a
  // stop came: once stopFeedLoop has returned, nothing more is said.
  const auto passes = [&] {
    for (;;) {
      noteAttemptBegun(metrics.sessions);
      const double begunAt = epochSecondsNow();
      FeedPass pass = runFeedPass(config, metrics, control.stopper, opened);
      const double endedAt = epochSecondsNow();
      std::unique_lock guard(control.stopper.lock);
      if (control.stopper.stopping) return;
      FeedSession session;
      if (pass.outcome == AttemptOutcome::opened) {
        downSince = Clock::now();
        session = {openedAt, seconds(pass.held), false, feedEnd(pass.end)};
      } else {
        ++failedInARow;
        session = {begunAt, endedAt - begunAt, false, attemptEnd(pass.outcome, pass.error)};
      }
      noteFeedHeld(backoff, pass.held);
      const auto wait = nextRetryWait(backoff);
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(wait * retryWaitScale);
      metrics.feed.retryWaitSeconds.set(seconds(wait));
      noteSessionEnded(metrics.sessions, std::move(session), endedAt + seconds(waited));
      std::string line = formatText("%s: %s; next attempt in %.1f s", outcomeText(pass.outcome),
                                    pass.error, seconds(wait));
      if (pass.outcome == AttemptOutcome::opened)
        line = formatText("feed was open %.1f s; ", seconds(pass.held)) + line;
      say(line);
      if (control.wake.wait_for(guard, waited, [&] { return control.stopper.stopping; })) return;
    }
  };
  passes();
  noteFeedStopped(metrics.sessions, epochSecondsNow());
}

void stopFeedLoop(FeedLoopControl& control) {
  stopFeedPasses(control.stopper);
  control.wake.notify_all();
}

}  // namespace quotecheck
