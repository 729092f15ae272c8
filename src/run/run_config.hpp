// Everything a run depends on, as one value: the real program passes the
// fixed constants, tests pass ephemeral ports, short windows and temp roots.
#pragma once

#include "base/clock.hpp"
#include "net/feed_connection.hpp"
#include "run/login_settings.hpp"
#include "run/quote_judge_settings.hpp"
#include "tickfiles/tick_files.hpp"

#include <chrono>
#include <optional>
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
  // When set, no part of the run goes past it: each exchange, the handshake,
  // the window and the tick file get the smaller of their own limit and the
  // time left, and the run returns where it stands when it passes.
  std::optional<Clock::time_point> deadline;
  // A CancelSignal's descriptor (net/timed_socket.hpp), or -1: once raised,
  // every exchange and the handshake end at once.
  int cancelFd = -1;
  FeedKeepalive keepalive{};  // for a feed held open for long; off by default
  // When set, every XAUUSD tick the window counts is weighed by a quote judge
  // with these settings (the record's `quality`); none: nothing is judged.
  std::optional<QuoteJudgeSettings> quoteJudge;
};

// The deadline, or the end of time when there is none.
inline Clock::time_point runDeadline(const RunConfig& config) {
  return config.deadline.value_or(Clock::time_point::max());
}

}  // namespace quotecheck
