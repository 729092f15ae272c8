// The market's opens and closes as log lines, each at its moment, on a
// thread of its own that sleeps until the schedule's next change.
#pragma once

#include "market/market_clock.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>

namespace quotecheck {

struct MarketWatch {
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
};

// Logs "market closed (<reason>) until <time>" or "market open until <time>,
// then closed (<reason>)" through `note` whenever the market opens or closes
// (not for the state it finds at the start), until stopMarketWatch.
void runMarketWatch(MarketWatch& watch, const MarketClock& clock,
                    const std::function<void(std::string_view)>& note);
void stopMarketWatch(MarketWatch& watch);

}  // namespace quotecheck
