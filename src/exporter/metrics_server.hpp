// The exporter's HTTP server: the metrics and a landing page, on one thread
// of its own, with bounds on what a client may cost it, and TLS and basic
// auth from a web configuration file.
#pragma once

#include "exporter/exporter_defaults.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quotecheck {

struct ListenAddress {
  std::string host;  // an IP address, "localhost", or empty for every address
  unsigned short port = 0;
};

// "HOST:PORT", "[IPv6]:PORT" or ":PORT"; the error in words, or empty.
struct ListenAddressParse {
  ListenAddress address;
  std::string error;
};
ListenAddressParse parseListenAddress(std::string_view text);

struct ServerLimits {
  std::size_t maxRequestBytes = 8 * 1024;  // request line and headers (431); no body is taken
  std::size_t maxTargetBytes = 4 * 1024;   // the request target (414)
  // From the connection (TLS handshake included) or the end of the last
  // answer to the end of a request's headers; and for writing an answer.
  // One deadline each: a trickle does not stretch it.
  std::chrono::milliseconds readTimeout{5000};
  // Past it, the oldest connection that has not sent a whole request gives
  // way; when every one is being answered, the new one is closed. Lowered to
  // half the descriptors left free at start under a low `ulimit -n`.
  std::size_t maxConnections = 32;
  // After running out of descriptors with nothing to give way, the accept
  // loop waits this long, doubling up to maxAcceptBackoff.
  std::chrono::milliseconds minAcceptBackoff{10};
  std::chrono::milliseconds maxAcceptBackoff{1000};
};

struct MetricsServerConfig {
  ListenAddress address;
  ServerLimits limits;
  std::string telemetryPath{kDefaultTelemetryPath};
  std::string webConfigFile;  // empty: plain HTTP, no authentication
  // Makes the body of each metrics answer, on the server's thread.
  std::function<std::string()> metricsText;
  std::function<void(std::string_view)> note;  // web config reloads; may be empty
};

struct MetricsServerState;

struct MetricsServer {
  std::shared_ptr<MetricsServerState> state;
  unsigned short port = 0;  // the port bound (useful with port 0)
  bool tls = false;
};

struct MetricsServerStart {
  MetricsServer server;
  std::string error;  // a listen address taken, or a web config refused
};

MetricsServerStart startMetricsServer(MetricsServerConfig config);

void stopMetricsServer(MetricsServer& server);

}  // namespace quotecheck
