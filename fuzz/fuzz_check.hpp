// Invariants shared by the decoding fuzzers. A broken invariant aborts, which
// libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <boost/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json_key.hpp"
#include "json/json_repair.hpp"
#include "json/json_text.hpp"
#include "json/market_tick.hpp"

// An assertion inside Boost.JSON is often the first sign of a fault there.
#ifdef NDEBUG
#error "the fuzz targets are built with assertions on"
#endif

namespace quotecheck::fuzz {

inline void require(bool ok, const char* what, const std::string& error) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s (error: \"%s\")\n", what, error.c_str());
  std::abort();
}

inline bool isSyntaxError(const std::string& error) {
  return error.rfind("invalid JSON at offset ", 0) == 0;
}

// The same text through Boost.JSON's own DOM parser, forgiving what the
// decoders forgive: bytes that are not UTF-8 in strings, and lone surrogate
// escapes (read as U+FFFD). With
// `whole`, the text must be one value; otherwise only its first value counts.
inline boost::json::value domParse(std::string_view original, bool whole, bool& ok) {
  const std::string text = replaceLoneSurrogates(original);
  boost::json::error_code ec;
  boost::json::parser parser({}, forgivingJsonOptions());
  std::size_t used = parser.write_some(text.data(), text.size(), ec);
  ok = !ec && (!whole || isJsonBlank(std::string_view(text).substr(used)));
  return ok ? parser.release() : boost::json::value();
}

// Decoded texts never hold bytes that are not UTF-8, nor more than their
// first MiB.
inline void requireUtf8(const std::string& text, const std::string& error) {
  std::string repaired = text;
  replaceInvalidUtf8(repaired);
  require(repaired == text, "a decoded text is not UTF-8", error);
  require(text.size() <= 1024 * 1024, "a decoded text is longer than 1 MiB", error);
}

constexpr std::string_view fieldKeys[] = {"type",   "symbol",    "bid", "ask",
                                          "spread", "timestamp", "lp"};

// Checks a decoded tick against the object it came from: a field holds a
// value only when some member names it, and a member of the wrong kind for
// the field it names must have produced an error.
inline void checkAgainstObject(const MarketTick& tick, const boost::json::object& object,
                               const std::string& error) {
  bool named[7] = {};
  for (const auto& member : object) {
    std::string_view key(member.key().data(), member.key().size());
    int field = matchKey(key, fieldKeys);
    if (field < 0) continue;
    named[field] = true;
    const boost::json::value& v = member.value();
    bool text = field == 0 || field == 1 || field == 6;
    bool wrongKind = !v.is_null() && (text ? !v.is_string() : !v.is_number());
    require(!wrongKind || !error.empty(), "a member of the wrong kind gave no error", error);
  }
  requireUtf8(tick.Type, error);
  requireUtf8(tick.Symbol, error);
  requireUtf8(tick.LP, error);
  require(named[0] || tick.Type.empty(), "Type filled without a member", error);
  require(named[1] || tick.Symbol.empty(), "Symbol filled without a member", error);
  require(named[2] || tick.Bid == 0, "Bid filled without a member", error);
  require(named[3] || tick.Ask == 0, "Ask filled without a member", error);
  require(named[4] || tick.Spread == 0, "Spread filled without a member", error);
  require(named[5] || tick.Timestamp == 0, "Timestamp filled without a member", error);
  require(named[6] || tick.LP.empty(), "LP filled without a member", error);
}

}  // namespace quotecheck::fuzz
