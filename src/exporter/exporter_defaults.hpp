// quotecheck_exporter's own defaults, each written once: its options, its
// configuration and its parts take them from here.
#pragma once

#include "net/feed_connection.hpp"

#include <chrono>
#include <string_view>

namespace quotecheck {

// Loopback only unless asked: the metrics name the backend's state.
inline constexpr std::string_view kExporterListenHost = "127.0.0.1";
// Next to the backend's 7999, and outside 9100-9999, the range Prometheus's
// list of default exporter ports hands out (and has used up).
inline constexpr unsigned short kExporterPort = 7990;
// Where the metrics are served; "/" is the status page, which links there.
inline constexpr std::string_view kDefaultTelemetryPath = "/metrics";
// How often the tick file is read.
inline constexpr std::chrono::seconds kTickFileInterval{30};
// A ping after 15 s of silence, answered within 10 s: a backend that stops
// answering shows as down within 25 s. The idle limit catches it when pings
// are turned off; with them on, pongs keep a quiet feed from reaching it.
// The log tells of a silence (no XAUUSD tick) once it lasts this long: half
// the 2 minutes after which the shipped QuotecheckNoQuotes alert counts one,
// so the line is there before anyone is paged.
inline constexpr std::chrono::seconds kSilenceAfter{60};
// A summary line (ticks, longest gap, sessions) every quarter of an hour of
// the wall clock: 4 lines an hour, at :00, :15, :30 and :45.
inline constexpr std::chrono::minutes kSummaryInterval{15};
// The status page's chart: an hour, minute by minute.
inline constexpr std::chrono::seconds kMinuteLength{60};
// While a silence lasts, how soon its end is told.
inline constexpr std::chrono::seconds kSilencePoll{1};
inline constexpr FeedKeepalive kFeedKeepalive{std::chrono::seconds(15), std::chrono::seconds(10),
                                              std::chrono::seconds(45)};

}  // namespace quotecheck
