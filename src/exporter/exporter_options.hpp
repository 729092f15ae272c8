// quotecheck_exporter's command line.
#pragma once

#include "exporter/metrics_server.hpp"
#include "net/feed_connection.hpp"

#include <chrono>
#include <string>

namespace quotecheck {

// Next to the backend's 7999, and outside 9100-9999, the range Prometheus's
// list of default exporter ports hands out (and has used up).
inline constexpr unsigned short kExporterPort = 7990;

// A ping after 15 s of silence, answered within 10 s: a backend that stops
// answering shows as down within 25 s. The idle limit catches it when pings
// are turned off; with them on, pongs keep a quiet feed from reaching it.
inline constexpr FeedKeepalive kFeedKeepalive{std::chrono::seconds(15), std::chrono::seconds(10),
                                              std::chrono::seconds(45)};

struct ExporterOptions {
  std::string host = "localhost";
  unsigned short port = 7999;
  std::string tickRoot;  // the backend's root; empty: no tick-file metrics
  std::chrono::seconds tickFileInterval{30};
  FeedKeepalive keepalive = kFeedKeepalive;
  ListenAddress listen{"127.0.0.1", kExporterPort};
};

enum class ExporterAction { run, help, version, usageError };

struct ExporterOptionsParse {
  ExporterOptions options;
  ExporterAction action = ExporterAction::run;
  std::string error;  // with usageError
};

ExporterOptionsParse parseExporterOptions(int argc, const char* const* argv);

extern const char* const kExporterUsage;
extern const char* const kExporterHelp;

}  // namespace quotecheck
