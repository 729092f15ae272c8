// Everything a run depends on, as one value: the real program passes the
// fixed constants, tests pass ephemeral ports, short windows and temp roots.
#pragma once

#include "app/login_settings.hpp"
#include "tickfiles/tick_files.hpp"

#include <chrono>
#include <string>

namespace quotecheck {

struct RunConfig {
  std::string host;  // the backend's host name, on loopback
  unsigned short port = 0;
  std::chrono::milliseconds window{0};  // the monitoring window
  TickFileSettings tickFiles;
  std::chrono::milliseconds httpTimeout{0};       // each HTTP exchange
  std::chrono::milliseconds handshakeTimeout{0};  // the WebSocket opening handshake
  LoginSettings login;
};

}  // namespace quotecheck
