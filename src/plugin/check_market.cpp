#include "plugin/check_market.hpp"

namespace quotecheck {

MarketAtCheck marketAtCheck(const MarketClock& clock, std::chrono::system_clock::time_point now,
                            std::chrono::seconds grace) {
  const MarketState state =
      marketStateAt(clock, std::chrono::floor<std::chrono::seconds>(now), grace);
  MarketAtCheck market;
  market.open = state.open;
  market.quotesExpected = state.quotesExpected;
  market.text = marketStateText(clock, state);
  if (state.nextChange)
    market.nextChange = static_cast<double>(state.nextChange->time_since_epoch().count());
  return market;
}

}  // namespace quotecheck
