// Decoding a whole tick list held in memory at once: for tests, benchmarks
// and the fuzzer. The programs read tick files in pieces (TickListStream);
// both follow the same rules.
#pragma once

#include "json/tick_decode.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quotecheck {

struct TickListDecode {
  std::vector<MarketTick> ticks;
  std::string error;
};

// A tick list from a complete JSON text (the daily tick file): one value with
// nothing but white space around it. Elements keep their places; null and
// non-object elements become all-zero records.
TickListDecode decodeTickList(std::string_view text);

// The summary of a whole text, as TickListStream gives it piece by piece.
TickListSummary summariseTickList(std::string_view text);

}  // namespace quotecheck
