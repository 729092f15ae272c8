// Feeds arbitrary bytes to decodeTickList as a tick file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/tick_decode.hpp"
#include "fuzz_check.hpp"
#include "json/tick_list_whole.hpp"

    using namespace quotecheck;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  TickListDecode got = decodeTickList(text);

  // The tick file's way: the same text in pieces (their size taken from the
  // first byte), only the count and the last tick kept, agrees.
  std::size_t piece = size ? 1 + data[0] % 97 : 1;
  TickListStream stream;
  for (std::size_t at = 0; at < size; at += piece)
    writeTickListPiece(stream, text.substr(at, piece));
  TickListSummary summary = finishTickList(stream);
  if (tickListWorthRereading(stream)) {
    restartTickList(stream, true);
    for (std::size_t at = 0; at < size; at += piece)
      writeTickListPiece(stream, text.substr(at, piece));
    summary = finishTickList(stream);
  }
  require(summary.count == got.ticks.size(), "the streamed count differs", summary.error);
  require(summary.last == (got.ticks.empty() ? MarketTick{} : got.ticks.back()),
          "the streamed last tick differs", summary.error);
  require(fuzz::isSyntaxError(summary.error) == fuzz::isSyntaxError(got.error),
          "the streamed text is judged differently", summary.error);

  bool wellFormed = false;
  boost::json::value value = fuzz::domParse(text, true, wellFormed);
  if (!wellFormed) {
    require(fuzz::isSyntaxError(got.error), "malformed text without a syntax error", got.error);
    require(got.ticks.empty(), "malformed text gave ticks", got.error);
    return 0;
  }
  require(!fuzz::isSyntaxError(got.error), "well-formed text reported as malformed", got.error);
  if (!value.is_array()) {
    require(got.ticks.empty(), "a text that is not an array gave ticks", got.error);
    require(value.is_null() == got.error.empty(), "only null decodes without error", got.error);
    return 0;
  }
  const boost::json::array& elements = value.get_array();
  require(got.ticks.size() == elements.size(), "elements lost or added", got.error);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].is_object()) {
      fuzz::checkAgainstObject(got.ticks[i], elements[i].get_object(), got.error);
    } else {
      require(got.ticks[i] == MarketTick{}, "an element that is not an object left fields filled",
              got.error);
      require(elements[i].is_null() || !got.error.empty(), "a non-object element gave no error",
              got.error);
    }
  }
  return 0;
}
