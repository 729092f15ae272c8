// What the tick-file reports keep of a tick list: its length and its last
// record, whatever the list's size.
#pragma once

#include "json/market_tick.hpp"
#include "json/tick_list_stream.hpp"

#include <cstddef>
#include <string>

namespace quotecheck {

struct TickListSummary {
  std::size_t count = 0;
  MarketTick last;
  std::string error;  // as TickListEnd's
};

// A sink that keeps only the count and the element being decoded, the last.
struct LastTickSink final : TickListSink {
  std::size_t count = 0;
  MarketTick last;

  MarketTick& nextTick() override {
    ++count;
    last = MarketTick{};
    return last;
  }
};

// The summary once the list has ended: nothing of a text that was not well
// formed.
inline TickListSummary tickListSummary(LastTickSink& sink, TickListEnd end) {
  if (!end.wellFormed) return {0, {}, std::move(end.error)};
  return {sink.count, std::move(sink.last), std::move(end.error)};
}

}  // namespace quotecheck
