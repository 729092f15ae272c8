// Why the latest feed session or connection attempt ended, each reason with
// a fixed sentence of our own: the words an alert or a page gives, never the
// backend's text.
#pragma once

#include "net/feed_end.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace quotecheck {

struct EndReason {
  std::string_view label;  // a feed end's disconnect label, or an attempt's outcome
  std::string_view words;
};

inline constexpr std::array<EndReason, 9> kEndReasons = {{
    {"closed", "the backend closed the feed"},
    {"read_error", "the connection failed or ended without a close frame"},
    {"message_too_large", "the backend sent a message too large to read"},
    {"ping_timeout", "the backend did not answer a ping in time"},
    {"read_idle", "nothing arrived from the backend for the idle limit"},
    {"undecodable", "the backend sent a message that is not a tick"},
    {"health_failed", "the backend did not answer its health check"},
    {"login_failed", "the login gave no token"},
    {"refused", "the backend refused to open the feed"},
}};

// The row of a label in kEndReasons; none for a label not there.
constexpr std::optional<std::size_t> endReasonRow(std::string_view label) {
  for (std::size_t i = 0; i < kEndReasons.size(); ++i)
    if (kEndReasons[i].label == label) return i;
  return std::nullopt;
}

// Every feed end but our own has its words.
constexpr bool everyFeedEndHasWords() {
  for (const FeedEndCase& end : kFeedEndCases)
    if (end.cause != FeedEndCause::closedByUs && !endReasonRow(end.label)) return false;
  return true;
}
static_assert(everyFeedEndHasWords());

}  // namespace quotecheck
