/*
 * Records the feed's state and its sessions for pages to read. Each of the feed thread's note
 * calls takes the lock and moves the state among connecting, open, waiting and stopped. Ended
 * sessions go to a bounded list, and failures that age out of it go to a second bounded list.
 * sessionFailed decides which sessions are failures, and the two end builders turn an attempt
 * outcome or a feed end into a labelled SessionEnd. viewSessions copies all of it under the same
 * lock.
 */
#include "exporter/session_history.hpp"

#include "exporter/end_reasons.hpp"

namespace quotecheck {

namespace {

// Our own words for each way a session ends, as the alerts give them; never
// the backend's.
std::string_view endWords(std::string_view reason) {
  const std::optional<std::size_t> row = endReasonRow(reason);
  // A reason with no row in the end table gets empty words.
  return row ? kEndReasons[*row].words : std::string_view{};
}

constexpr unsigned kNormalClosure = 1000;
constexpr unsigned kGoingAway = 1001;

}  // namespace

bool sessionFailed(const FeedSession& session) {
  if (!session.end) return false;
  // Only a close frame with 1000 or 1001 ends a session well; a close frame with 1011, or any
  // other end label, counts as failed.
  return session.end->reason != feedEndCase(FeedEndCause::closeFrame).label ||
         (session.end->code != kNormalClosure && session.end->code != kGoingAway);
}

SessionEnd attemptEnd(AttemptOutcome outcome, std::string detail) {
  const std::string_view reason = kAttemptOutcomeNames[static_cast<std::size_t>(outcome)];
  // An attempt carries no close code, so its code is 0.
  return {reason, 0, endWords(reason), std::move(detail)};
}

SessionEnd feedEnd(const FeedEnd& end) {
  const std::string_view reason = feedEndCase(end.cause).label;
  return {reason, end.cause == FeedEndCause::closeFrame ? end.closeCode : 0, endWords(reason),
          end.text};
}

void noteFeedStarting(SessionHistory& history, double now) {
  std::lock_guard guard(history.lock);
  history.state = FeedState::connecting;
  history.since = now;
}

void noteAttemptBegun(SessionHistory& history) {
  std::lock_guard guard(history.lock);
  history.state = FeedState::connecting;
}

void noteFeedOpened(SessionHistory& history, double now) {
  std::lock_guard guard(history.lock);
  history.state = FeedState::open;
  history.since = now;
  history.current = FeedSession{now, 0, true, std::nullopt};
}

void noteSessionEnded(SessionHistory& history, FeedSession session, double retryAt) {
  std::lock_guard guard(history.lock);
  // Only a session that was open moves `since`, to its end (start plus length); an attempt that
  // never opened leaves the moment the feed was last lost.
  if (history.current) history.since = session.start + session.seconds;  // the feed was lost
  history.current.reset();
  history.state = FeedState::waiting;
  history.retryAt = retryAt;
  session.open = false;
  history.latest.push_back(std::move(session));
  // Past the limit the oldest ended session leaves `latest`; only a failure is kept, and the kept
  // list drops its own oldest past the same limit.
  if (history.latest.size() <= history.limit) return;
  if (sessionFailed(history.latest.front())) {
    history.keptFailures.push_back(std::move(history.latest.front()));
    if (history.keptFailures.size() > history.limit) history.keptFailures.pop_front();
  }
  history.latest.pop_front();
}

void noteFeedStopped(SessionHistory& history, double now) {
  std::lock_guard guard(history.lock);
  if (history.current) history.since = now;
  history.current.reset();
  history.state = FeedState::stopped;
}

SessionsView viewSessions(const SessionHistory& history, double now) {
  std::lock_guard guard(history.lock);
  SessionsView view;
  view.state = history.state;
  view.since = history.since;
  if (history.state == FeedState::waiting) view.retryAt = history.retryAt;
  view.sessions.reserve(history.latest.size() + history.keptFailures.size() + 1);
  if (history.current) {
    view.sessions.push_back(*history.current);
    // The open session's length is computed here, not stored; it is clamped to zero if `now` falls
    // before its start.
    view.sessions.back().seconds = std::max(0.0, now - history.current->start);
  }
  view.sessions.insert(view.sessions.end(), history.latest.rbegin(), history.latest.rend());
  view.sessions.insert(view.sessions.end(), history.keptFailures.rbegin(),
                       history.keptFailures.rend());
  return view;
}

}  // namespace quotecheck
