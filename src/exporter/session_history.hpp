// The feed's state now and its latest sessions, each with how it ended:
// written by the feed thread a few times a pass (never per message), read by
// the status page, the status JSON and the log's summary. Failures are kept
// in a list of their own once they age out of the latest, so that a run of
// good sessions never hides the outage before it (blackbox_exporter keeps its
// probe history so).
#pragma once

#include "exporter/attempt_outcome.hpp"
#include "net/feed_end.hpp"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quotecheck {

// blackbox_exporter's --history.limit default: the latest sessions kept, and
// as many failures that aged out of them.
inline constexpr std::size_t kDefaultHistoryLimit = 100;

enum class FeedState { connecting, open, waiting, stopped };
inline constexpr std::string_view kFeedStateNames[] = {"connecting", "open", "waiting", "stopped"};

struct SessionEnd {
  // One of the feed's end labels ("closed", "read_error", ...) or of the
  // attempt outcomes ("health_failed", "login_failed", "refused").
  std::string_view reason;
  unsigned code = 0;       // a close frame's status; 0: none
  std::string_view words;  // our own sentence for the reason
  std::string detail;      // as the log says it: may hold the backend's close reason
};

struct FeedSession {
  double start = 0;    // seconds since the epoch: the feed opened, or the attempt began
  double seconds = 0;  // how long the feed was open, or the attempt took
  bool open = false;   // the feed open now; then no end
  std::optional<SessionEnd> end;
};

// A failure: an attempt that did not open the feed, or a feed that ended
// otherwise than by a close frame saying normal closure (1000) or going away
// (1001, a backend restarting).
bool sessionFailed(const FeedSession& session);

// Why a pass that did not open the feed failed, and why an open feed ended.
SessionEnd attemptEnd(AttemptOutcome outcome, std::string detail);
SessionEnd feedEnd(const FeedEnd& end);

struct SessionHistory {
  mutable std::mutex lock;
  std::size_t limit = kDefaultHistoryLimit;
  FeedState state = FeedState::connecting;
  // When the feed opened (open), else when it was last lost, or the start.
  double since = 0;
  double retryAt = 0;                    // waiting: when the next attempt begins
  std::optional<FeedSession> current;    // the feed open now
  std::deque<FeedSession> latest;        // ended, oldest first, at most `limit`
  std::deque<FeedSession> keptFailures;  // aged out of `latest`, oldest first, at most `limit`
};

// The feed thread's changes; `now` in seconds since the epoch.
void noteFeedStarting(SessionHistory& history, double now);  // before any pass
void noteAttemptBegun(SessionHistory& history);
void noteFeedOpened(SessionHistory& history, double now);
// A pass that ended: its session added, the wait before the next recorded.
void noteSessionEnded(SessionHistory& history, FeedSession session, double retryAt);
void noteFeedStopped(SessionHistory& history, double now);

struct SessionsView {
  FeedState state = FeedState::connecting;
  double since = 0;
  std::optional<double> retryAt;
  // The open session first if any, then the ended ones, newest first, the
  // kept failures among them by their start.
  std::vector<FeedSession> sessions;
};

// A copy for a page; the open session's length runs to `now`.
SessionsView viewSessions(const SessionHistory& history, double now);

}  // namespace quotecheck
