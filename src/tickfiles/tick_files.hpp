// The backend's daily tick file: a watch (when the feed could not be opened)
// and a one-time check (after a window without XAUUSD ticks).
#pragma once

#include "json/market_tick.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace quotecheck {

// The run's values come from app/constants.hpp; tests pass their own.
struct TickFileSettings {
  std::string root;  // holds YYYY-MM-DD.json
  std::chrono::milliseconds passInterval{0};
  int passes = 0;
};

// What one reading of today's file showed.
struct TickFileFinding {
  std::string date;    // the local date the file is named after, YYYY-MM-DD
  bool found = false;  // the file could be read
  std::int64_t tickCount = 0;
  MarketTick latest;  // the last tick, when there is one
};

// Both return what they found; the watch, what its last pass found.
TickFileFinding monitorTickFiles(const TickFileSettings& settings);
TickFileFinding checkTickFiles(const TickFileSettings& settings);

}  // namespace quotecheck
