// How a feed ended, as one value: the read that ended it makes it, the reader
// passes it on, and the run's record, the console and the metrics take it as
// it is. The table of its causes holds each one's metric label.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quotecheck {

enum class FeedEndCause {
  closedByUs,       // we dropped it (closeFeedNow): no fault of the backend's
  closeFrame,       // a close frame came; closeCode holds its status (0: none)
  readError,        // the connection failed or ended without a close frame
  messageTooLarge,  // a message over kMaxFeedMessage
  pingTimeout,      // a ping went unanswered
  readIdle,         // nothing at all arrived for the idle limit
  undecodable,      // a message did not decode as a tick (the reader's finding)
};

struct FeedEnd {
  FeedEndCause cause = FeedEndCause::closedByUs;
  unsigned closeCode = 0;  // a close frame's status
  std::string text;        // in words, for display; empty for closedByUs
};

// Each cause with the label it is counted under as a disconnect (a close
// frame's with its status code besides); closedByUs is none.
struct FeedEndCase {
  FeedEndCause cause;
  std::string_view label;
};

inline constexpr std::array<FeedEndCase, 7> kFeedEndCases = {{
    {FeedEndCause::closedByUs, ""},
    {FeedEndCause::closeFrame, "closed"},
    {FeedEndCause::readError, "read_error"},
    {FeedEndCause::messageTooLarge, "message_too_large"},
    {FeedEndCause::pingTimeout, "ping_timeout"},
    {FeedEndCause::readIdle, "read_idle"},
    {FeedEndCause::undecodable, "undecodable"},
}};

// The table lists the causes in their order, so a cause is its row's index.
constexpr bool feedEndCasesInOrder() {
  for (std::size_t i = 0; i < kFeedEndCases.size(); ++i)
    if (static_cast<std::size_t>(kFeedEndCases[i].cause) != i) return false;
  return true;
}
static_assert(feedEndCasesInOrder());

inline const FeedEndCase& feedEndCase(FeedEndCause cause) {
  return kFeedEndCases[static_cast<std::size_t>(cause)];
}

}  // namespace quotecheck
