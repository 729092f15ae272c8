// Decoding a whole text the way the backends' own decoders read it: strictly
// first, which nearly every text passes at no extra cost, and again the
// forgiving way only when the strict parser stopped where bytes that are not
// UTF-8 or a lone surrogate escape may stand (json_repair.hpp).
#pragma once

#include "json/json_repair.hpp"

#include <boost/json/error.hpp>

#include <string_view>

namespace quotecheck {

// `decode(text, forgiving)` decodes `text` once into the caller's result and
// returns the parser's error. The second call gets the text with each lone
// surrogate escape rewritten to \uFFFD; it is to start from a fresh result
// and read bytes that are not UTF-8 as U+FFFD (forgivingJsonOptions,
// replaceInvalidUtf8).
template <class Decode>
void decodeStrictThenForgiving(std::string_view text, Decode&& decode) {
  const boost::json::error_code ec = decode(text, false);
  if (!ec || !mayBeForgiven(ec, text)) return;
  decode(std::string_view(replaceLoneSurrogates(text)), true);
}

}  // namespace quotecheck
