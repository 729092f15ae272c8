// Everything a run depends on, as one value: the real program passes the
// fixed constants, tests pass ephemeral ports, short windows and temp roots.
#pragma once

#include "app/login_settings.hpp"
#include "tickfiles/tick_files.hpp"

#include <chrono>
#include <string>

namespace quotecheck {

// What the run does with the daily tick file when the feed shows no ticks.
enum class TickFileUse {
  watchOrCheck,  // the watch when the feed fails, one check after an empty window
  checkOnce,     // one check in both cases
  none,
};

struct RunConfig {
  std::string host;  // the backend's host name, on loopback
  unsigned short port = 0;
  std::chrono::milliseconds window{0};  // the monitoring window
  TickFileSettings tickFiles;
  std::chrono::milliseconds httpTimeout{0};       // each HTTP exchange
  std::chrono::milliseconds handshakeTimeout{0};  // the WebSocket opening handshake
  LoginSettings login;
  TickFileUse tickFileUse = TickFileUse::watchOrCheck;
  // true: a health check without an answer ends the process with status 1;
  // false: the run returns with it in its record.
  bool backendDownIsFatal = true;
};

}  // namespace quotecheck
