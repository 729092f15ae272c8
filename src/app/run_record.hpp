// What one run found, as plain values beside its console report: what a
// monitoring plugin or a metrics file is made from. It never holds the token.
#pragma once

#include "json/market_tick.hpp"
#include "tickfiles/tick_files.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quotecheck {

using Seconds = std::chrono::duration<double>;

struct StageRecord {
  bool attempted = false;
  bool ok = false;
  std::string error;  // why it failed; empty when it did not
  Seconds duration{0};
};

enum class WindowEnd {
  feedNeverOpened,  // no window ran
  timer,            // the window ran its full length
  feedClosed,       // the feed ended during the window
};

struct RunRecord {
  StageRecord health;   // any HTTP answer counts
  StageRecord login;    // ok: a token was obtained
  StageRecord connect;  // the feed's opening handshake
  bool tokenObtained = false;

  WindowEnd windowEnd = WindowEnd::feedNeverOpened;
  Seconds windowLength{0};                              // how long the window really ran
  std::chrono::system_clock::time_point windowEndedAt;  // for the age of the latest tick
  std::string feedError;  // the reader's error when the feed ended during the window

  std::int64_t tickCount = 0;     // XAUUSD ticks
  std::int64_t feedMessages = 0;  // every data message, any symbol
  std::optional<MarketTick> latestTick;
  std::optional<Seconds> firstTickDelay;  // from the feed opening to the first XAUUSD tick
  std::optional<Seconds> longestTickGap;  // between two XAUUSD ticks, from the second on

  std::optional<TickFileFinding> tickFile;  // when the tick file was looked at
};

}  // namespace quotecheck
