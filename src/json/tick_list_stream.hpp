// Decoding a tick list (the daily tick file) that arrives in pieces, in
// memory that does not grow with the text: each element is decoded, by the
// rules of tick_decode.hpp, into a record the caller's sink provides.
#pragma once

#include "json/market_tick.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace quotecheck {

// Where the elements go.
struct TickListSink {
  virtual ~TickListSink() = default;
  // Called as each element begins, in order: the record it is decoded into,
  // all zero. Null and non-object elements stay all-zero records. The record
  // is used until the next call, or until the list ends.
  virtual MarketTick& nextTick() = 0;
};

struct TickListStreamState;
struct TickListStream {
  explicit TickListStream(TickListSink& sink);
  ~TickListStream();
  std::unique_ptr<TickListStreamState> state;
};

// Takes the next piece; false once the text is known to be broken (later
// pieces are then ignored).
bool writeTickListPiece(TickListStream& stream, std::string_view piece);

struct TickListEnd {
  // The text was one JSON value with nothing but white space around it;
  // when not, the elements the sink was given count for nothing.
  bool wellFormed = false;
  std::string error;  // the first error met, in words; empty when none
};

// The end of the text.
TickListEnd finishTickList(TickListStream& stream);

}  // namespace quotecheck
