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
// Where the metrics are served; "/" is a page that links there.
inline constexpr std::string_view kDefaultTelemetryPath = "/metrics";
// How often the tick file is read.
inline constexpr std::chrono::seconds kTickFileInterval{30};
// A ping after 15 s of silence, answered within 10 s: a backend that stops
// answering shows as down within 25 s. The idle limit catches it when pings
// are turned off; with them on, pongs keep a quiet feed from reaching it.
inline constexpr FeedKeepalive kFeedKeepalive{std::chrono::seconds(15), std::chrono::seconds(10),
                                              std::chrono::seconds(45)};

}  // namespace quotecheck
