// The feed's sessions as the status page and the status JSON list them: the
// latest within --history.limit, failures kept apart once they age out of
// them, what counts as a failure, and the feed's state and since when.
#include <gtest/gtest.h>

#include "exporter/session_history.hpp"

namespace quotecheck {
namespace {

// Builds a session that began at start, lasted 1 s, is not open and ended with end. The fields go
// in the order start, seconds, open, end, the order the open-session test reads back.
FeedSession endedAt(double start, SessionEnd end) {
  return {start, 1, false, std::move(end)};
}

// A close frame with code 1000, which sessionFailed counts as no failure, so these sessions fill
// only the list of the latest.
FeedSession good(double start) {
  return endedAt(start, feedEnd({FeedEndCause::closeFrame, 1000, "the backend closed the feed"}));
}

// Turns viewSessions into "reason@start" strings in the order they are listed, newest first; an
// open session shows as "open". The large now only matters for an open session's length.
std::vector<std::string> listed(SessionHistory& history) {
  std::vector<std::string> out;
  for (const FeedSession& s : viewSessions(history, 1e9).sessions)
    out.push_back(std::string(s.end ? s.end->reason : "open") + "@" +
                  std::to_string(static_cast<int>(s.start)));
  return out;
}

TEST(SessionHistory, FailuresStayListedAfterAnyNumberOfGoodSessions) {
  SessionHistory history;
  // With a limit of 3, the view holds the 3 latest sessions and, kept apart from them, at most 3
  // of the latest failures that have aged out of those.
  history.limit = 3;
  noteSessionEnded(history, endedAt(1, attemptEnd(AttemptOutcome::healthFailed, "no answer")), 0);
  // Ten good sessions push the health failure at 1 out of the latest three, yet it is still listed
  // after them.
  for (int i = 10; i < 20; ++i) noteSessionEnded(history, good(i), 0);
  EXPECT_EQ(listed(history),
            (std::vector<std::string>{"closed@19", "closed@18", "closed@17", "health_failed@1"}));
  // More failures than the limit: the latest of them are kept.
  for (int i = 20; i < 25; ++i)
    noteSessionEnded(history, endedAt(i, feedEnd({FeedEndCause::readError, 0, "eof"})), 0);
  // Of the failures at 20 to 24, only 22 to 24 remain, and the failure at 1 is gone: the kept
  // failures are capped at the limit too.
  for (int i = 30; i < 40; ++i) noteSessionEnded(history, good(i), 0);
  EXPECT_EQ(listed(history),
            (std::vector<std::string>{"closed@39", "closed@38", "closed@37", "read_error@24",
                                      "read_error@23", "read_error@22"}));
}

TEST(SessionHistory, TheOpenSessionComesFirstWithItsLengthSoFar) {
  SessionHistory history;
  noteSessionEnded(history, good(10), 0);
  noteFeedOpened(history, 100);
  // At now 130.5 the session opened at 100 has lasted 130.5 - 100 = 30.5 s. It comes before the
  // session that ended at 10, although it has not closed.
  const SessionsView view = viewSessions(history, 130.5);
  ASSERT_EQ(view.sessions.size(), 2u);
  EXPECT_TRUE(view.sessions[0].open);
  EXPECT_FALSE(view.sessions[0].end);
  EXPECT_EQ(view.sessions[0].start, 100);
  EXPECT_EQ(view.sessions[0].seconds, 30.5);
  EXPECT_FALSE(view.sessions[1].open);
}

TEST(SessionHistory, AFailureIsAFeedNotOpenedOrNotClosedNormally) {
  const struct {
    const char* what;
    SessionEnd end;
    bool failed;
  } cases[] = {
      {"normal closure", feedEnd({FeedEndCause::closeFrame, 1000, ""}), false},
      {"going away", feedEnd({FeedEndCause::closeFrame, 1001, ""}), false},
      {"internal error", feedEnd({FeedEndCause::closeFrame, 1011, ""}), true},
      {"no status", feedEnd({FeedEndCause::closeFrame, 0, ""}), true},
      {"application's own", feedEnd({FeedEndCause::closeFrame, 4000, ""}), true},
      {"dropped", feedEnd({FeedEndCause::readError, 0, ""}), true},
      {"ping", feedEnd({FeedEndCause::pingTimeout, 0, ""}), true},
      {"idle", feedEnd({FeedEndCause::readIdle, 0, ""}), true},
      {"too large", feedEnd({FeedEndCause::messageTooLarge, 0, ""}), true},
      {"health", attemptEnd(AttemptOutcome::healthFailed, ""), true},
      {"login", attemptEnd(AttemptOutcome::loginFailed, ""), true},
      {"refused", attemptEnd(AttemptOutcome::refused, ""), true},
  };
  // Only close frames with code 1000 or 1001 pass as normal. Any other code fails, including 0
  // when the frame carried no status, and so does every other feed cause and every attempt
  // outcome. Each end has words of its own, even when the detail is empty.
  for (const auto& c : cases) {
    EXPECT_EQ(sessionFailed(endedAt(1, c.end)), c.failed) << c.what;
    EXPECT_FALSE(c.end.words.empty()) << c.what;
  }
  // An open session has no end and is never a failure.
  EXPECT_FALSE(sessionFailed({1, 5, true, std::nullopt})) << "open";
}

// Each end names its reason as the metrics' labels do, with our own words;
// the backend's text stays in the detail.
TEST(SessionHistory, AnEndCarriesItsLabelCodeWordsAndDetail) {
  // The reason is the metrics label, the words are fixed for the cause, and the detail keeps the
  // backend's text exactly as it was given.
  const SessionEnd closed =
      feedEnd({FeedEndCause::closeFrame, 4001, "the backend closed the feed with status 4001 (x)"});
  EXPECT_EQ(closed.reason, "closed");
  EXPECT_EQ(closed.code, 4001u);
  EXPECT_EQ(closed.words, "the backend closed the feed");
  EXPECT_EQ(closed.detail, "the backend closed the feed with status 4001 (x)");
  // A code is kept only for a close frame: a read error given 1006 records 0.
  const SessionEnd dropped = feedEnd({FeedEndCause::readError, 1006, "eof"});
  EXPECT_EQ(dropped.reason, "read_error");
  EXPECT_EQ(dropped.code, 0u);
  const SessionEnd login = attemptEnd(AttemptOutcome::loginFailed, "401");
  EXPECT_EQ(login.reason, "login_failed");
  EXPECT_EQ(login.detail, "401");
}

TEST(SessionHistory, TheFeedsStateAndSinceFollowItsPasses) {
  SessionHistory history;
  // Every check reads the view at now = 1000, so since and retryAt come only from the events
  // noted.
  auto expect = [&](FeedState state, double since, std::optional<double> retryAt) {
    const SessionsView view = viewSessions(history, 1000);
    EXPECT_EQ(view.state, state);
    EXPECT_EQ(view.since, since);
    EXPECT_EQ(view.retryAt, retryAt);
  };
  noteFeedStarting(history, 100);
  noteAttemptBegun(history);
  expect(FeedState::connecting, 100, std::nullopt);  // never open: since the start
  // The third argument is when the next try is due, and it becomes retryAt while waiting. since
  // stays at 100 because the feed has not yet been open.
  noteSessionEnded(history, endedAt(100, attemptEnd(AttemptOutcome::healthFailed, "")), 102);
  expect(FeedState::waiting, 100, 102);
  noteAttemptBegun(history);
  noteFeedOpened(history, 103);
  expect(FeedState::open, 103, std::nullopt);
  // since becomes the moment the session was lost, its start plus its seconds: 103 + 7 = 110, not
  // the retry time of 111.
  noteSessionEnded(history, {103, 7, false, feedEnd({FeedEndCause::readError, 0, ""})}, 111);
  expect(FeedState::waiting, 110, 111);  // lost at 103 + 7
  noteAttemptBegun(history);
  // Beginning a new attempt clears retryAt but keeps since at the loss.
  expect(FeedState::connecting, 110, std::nullopt);
  // Stopping keeps since at the last loss, 110, not at the stop time of 115.
  noteFeedStopped(history, 115);
  expect(FeedState::stopped, 110, std::nullopt);
}

}  // namespace
}  // namespace quotecheck
