// The market at the end of a check, as its judgement and its Prometheus
// text need it.
#pragma once

#include "market/market_clock.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace quotecheck {

// By default open with quotes expected, as with --market-hours always.
struct MarketAtCheck {
  bool open = true;
  bool quotesExpected = true;        // open, and past the grace after the open
  std::string text;                  // "market closed (weekend) until ...", or empty
  std::optional<double> nextChange;  // epoch seconds; none with always
};

MarketAtCheck marketAtCheck(const MarketClock& clock, std::chrono::system_clock::time_point now,
                            std::chrono::seconds grace);

}  // namespace quotecheck
