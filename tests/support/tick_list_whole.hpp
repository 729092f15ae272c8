// A whole tick list held in memory, decoded with every element kept, and its
// summary: for tests, benchmarks and the fuzzer. The programs read tick files
// in pieces and keep only the summary; these go the same way with the whole
// text as one piece.
#pragma once

#include "json/tick_list_stream.hpp"
#include "json/tick_list_summary.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quotecheck {

struct TickListDecode {
  std::vector<MarketTick> ticks;
  std::string error;
};

// Elements keep their places; null and non-object elements become all-zero
// records; a text that is not one well-formed value gives none.
inline TickListDecode decodeTickList(std::string_view text) {
  struct EveryTick final : TickListSink {
    std::vector<MarketTick> ticks;
    MarketTick& nextTick() override { return ticks.emplace_back(); }
  } every;
  TickListStream stream(every);
  writeTickListPiece(stream, text);
  TickListEnd end = finishTickList(stream);
  TickListDecode result;
  if (end.wellFormed) result.ticks = std::move(every.ticks);
  result.error = std::move(end.error);
  return result;
}

inline TickListSummary summariseTickList(std::string_view text) {
  LastTickSink last;
  TickListStream stream(last);
  writeTickListPiece(stream, text);
  return tickListSummary(last, finishTickList(stream));
}

}  // namespace quotecheck
