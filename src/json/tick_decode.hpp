// Decoding ticks from JSON text.
//
// The text is validated as a whole first: a syntax error anywhere leaves the
// record all zero (the list empty). Members are matched by key, exactly or
// ignoring case, applied in order (a later member wins, a later null keeps the
// earlier value); a value of the wrong kind, or a number that does not fit,
// is an error that leaves its field as it was (zero unless an earlier member
// set it) while the other members still apply. `error` is empty when nothing
// went wrong, else the first error met, in words, such as
// `tick field "bid": expected a number, got a string` or
// `invalid JSON at offset 17: syntax error`.
#pragma once

#include "json/market_tick.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace quotecheck {

struct TickDecode {
  MarketTick tick;
  std::string error;
};

// One tick from the first JSON value of a feed message; anything after that
// value is ignored. An empty or all-blank message is an error. In strings,
// each byte that is not UTF-8 and each unpaired surrogate escape reads as
// U+FFFD; values may nest up to 10,000 levels.
TickDecode decodeTick(std::string_view message);

// What the tick-file reports need of a list: its length and its last
// record, decoded by the same rules without keeping the list, so a file of
// many tiny elements costs no more memory than its text.
struct TickListSummary {
  std::size_t count = 0;
  MarketTick last;
  std::string error;
};

// The same summary of a text that arrives in pieces, such as a tick file read
// a piece at a time, in memory that does not grow with the text.
struct TickListStreamState;
struct TickListStream {
  TickListStream();
  ~TickListStream();
  std::unique_ptr<TickListStreamState> state;
};

// Takes the next piece; false once the text is known to be broken (later
// pieces are then ignored).
bool writeTickListPiece(TickListStream& stream, std::string_view piece);

// The end of the text: its summary.
TickListSummary finishTickList(TickListStream& stream);

// True when the text was broken where bytes that are not UTF-8 or a lone
// surrogate escape stop the strict parser. Those read as U+FFFD, so the text
// is then read again from its start after restartTickList(stream, true),
// which forgives them.
bool tickListWorthRereading(const TickListStream& stream);
void restartTickList(TickListStream& stream, bool forgiving);

}  // namespace quotecheck
