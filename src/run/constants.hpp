// The run's fixed values.
#pragma once

#include "net/backend_contract.hpp"
#include "run/run_config.hpp"

#include <chrono>
#include <string_view>

namespace quotecheck {

inline constexpr std::string_view kBackendHost = "localhost";
inline constexpr std::chrono::seconds kMonitoringWindow{30};
// Relative to the working directory: the program runs two levels below the
// backend's root.
inline constexpr std::string_view kBackendRoot = "../..";
inline constexpr std::chrono::seconds kTickFilePassInterval{1};
inline constexpr int kTickFilePasses = 30;
// A backend that accepts a connection and then says nothing must not hang
// the run.
inline constexpr std::chrono::seconds kHttpTimeout{10};
inline constexpr std::chrono::seconds kHandshakeTimeout{10};

inline RunConfig fixedRunConfig(LoginSettings login) {
  RunConfig config;
  config.host = kBackendHost;
  config.port = kBackendPort;
  config.window = kMonitoringWindow;
  config.tickFiles = {tickDirectory(kBackendRoot), kTickFilePassInterval, kTickFilePasses,
                      /*date: today's at the look*/ {}};
  config.httpTimeout = kHttpTimeout;
  config.handshakeTimeout = kHandshakeTimeout;
  config.login = std::move(login);
  return config;
}

}  // namespace quotecheck
