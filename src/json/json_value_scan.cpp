#include "json/json_value_scan.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <exception>

#include "json/json_no_op_handler.hpp"
#include "json/json_repair.hpp"
#include "json/json_text.hpp"

namespace quotecheck {

struct JsonValueScanState {
  // The decoder reads bytes that are not UTF-8 and lone surrogate escapes
  // as U+FFFD, so the scan must not stop at them; a login answer is small,
  // so it is always scanned the forgiving way.
  boost::json::basic_parser<NoOpHandler> parser{forgivingJsonOptions()};
  bool over = false;
  LoneSurrogateFilter filter;
  std::string filtered;
};

JsonValueScan::JsonValueScan() : state(std::make_unique<JsonValueScanState>()) {}
JsonValueScan::~JsonValueScan() = default;

bool scanJsonPiece(JsonValueScan& scan, std::string_view piece) {
  JsonValueScanState& s = *scan.state;
  if (s.over || piece.empty()) return s.over;
  try {
    s.filtered.clear();
    filterLoneSurrogates(s.filter, piece, s.filtered);
    boost::json::error_code ec;
    // Stops at the end of the first value; a syntax error ends it too.
    if (!s.filtered.empty()) s.parser.write_some(true, s.filtered.data(), s.filtered.size(), ec);
    s.over = ec || s.parser.done();
  } catch (const std::exception&) {  // out of memory for a deep nesting
    s.over = true;
  }
  return s.over;
}

}  // namespace quotecheck
