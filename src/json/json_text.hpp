// Helpers shared by the decoders built on Boost.JSON's SAX parser.
#pragma once

#include <boost/json/error.hpp>
#include <boost/json/parse_options.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace quotecheck {

// Nesting limit for the parser. Real messages nest two levels; the usual
// decoders on the backend side accept 10,000 levels and refuse deeper, so a
// harmless deep value inside a member we skip is accepted as they accept it,
// while the limit still bounds the parser's recursion.
inline constexpr std::size_t jsonMaxDepth = 10000;

// Strict JSON: no comments, no trailing commas, valid UTF-8.
inline boost::json::parse_options jsonOptions() {
  boost::json::parse_options options;
  options.max_depth = jsonMaxDepth;
  return options;
}

// For a text the strict parser refused where a backend's own decoder reads
// on: strings may hold bytes that are not UTF-8, which the decoders then
// read as U+FFFD (replaceInvalidUtf8). The valid path never pays for this.
inline boost::json::parse_options forgivingJsonOptions() {
  boost::json::parse_options options = jsonOptions();
  options.allow_invalid_utf8 = true;
  return options;
}

// "invalid JSON at offset 17: syntax error", in the parser's words except
// where plainer ones help.
inline std::string syntaxErrorText(std::size_t offset, const boost::json::error_code& ec) {
  std::string what;
  if (ec == boost::json::error::incomplete) {
    what = "unexpected end of input";
  } else if (ec == boost::json::error::extra_data) {
    what = "unexpected data after the value";
  } else if (ec == boost::json::error::too_deep) {
    what = "nested deeper than " + std::to_string(jsonMaxDepth) + " levels";
  } else if (ec == boost::json::error::exponent_overflow) {
    what = "number exponent too large";
  } else {
    what = ec.message();
  }
  return "invalid JSON at offset " + std::to_string(offset) + ": " + what;
}

// True for the white space JSON allows around a value.
inline bool isJsonBlank(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

}  // namespace quotecheck
