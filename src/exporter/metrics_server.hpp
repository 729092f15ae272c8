// The exporter's HTTP server: GET /metrics and a small index page, on one
// thread of its own, with bounds on what a client may cost it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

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
  std::size_t maxRequestBytes = 8 * 1024;       // request line and headers; no body is taken
  std::chrono::milliseconds readTimeout{5000};  // for a whole request, and for an answer
  std::size_t maxConnections = 32;              // more are closed as soon as accepted
};

struct MetricsServerState;

struct MetricsServer {
  std::shared_ptr<MetricsServerState> state;
  unsigned short port = 0;  // the port bound (useful with port 0)
};

struct MetricsServerStart {
  MetricsServer server;
  std::string error;
};

// `metricsText` makes the body of each /metrics answer, on the server's thread.
MetricsServerStart startMetricsServer(const ListenAddress& address, const ServerLimits& limits,
                                      std::function<std::string()> metricsText);

void stopMetricsServer(MetricsServer& server);

}  // namespace quotecheck
