// The backend's daily tick file: a watch (when the feed could not be opened)
// and a one-time check (after a window without XAUUSD ticks).
#pragma once

#include "feed/market_tick.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace quotecheck {

struct TickFileSettings {
  std::string root = "../../data/ticks/XAUUSD";  // holds YYYY-MM-DD.json
  std::chrono::milliseconds passInterval{1000};
  int passes = 30;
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
