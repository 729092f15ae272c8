#include "exporter/market_watch.hpp"

namespace quotecheck {

namespace {

// The longest sleep: a wall clock set anew (NTP, an operator) is noticed
// within it.
constexpr std::chrono::seconds kLongestSleep{60};

SysSeconds wallNow() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

}  // namespace

void runMarketWatch(MarketWatch& watch, const MarketClock& clock,
                    const std::function<void(std::string_view)>& note) {
  // Opens and closes only: the grace after an open is not a change of the
  // market's state.
  MarketState state = marketStateAt(clock, wallNow(), std::chrono::seconds(0));
  for (;;) {
    std::chrono::nanoseconds sleep = kLongestSleep;
    if (state.nextChange)
      sleep = std::min<std::chrono::nanoseconds>(
          sleep, *state.nextChange - std::chrono::system_clock::now());
    {
      std::unique_lock guard(watch.lock);
      // Past the change's second, so that the moment taken is the change.
      if (watch.wake.wait_for(guard, sleep + std::chrono::milliseconds(1),
                              [&] { return watch.stopping; }))
        return;
    }
    const MarketState now = marketStateAt(clock, wallNow(), std::chrono::seconds(0));
    if (now.open != state.open) note(marketChangeText(clock, now));
    state = now;
  }
}

void stopMarketWatch(MarketWatch& watch) {
  {
    std::lock_guard guard(watch.lock);
    watch.stopping = true;
  }
  watch.wake.notify_all();
}

}  // namespace quotecheck
