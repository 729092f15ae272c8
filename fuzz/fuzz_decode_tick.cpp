// Feeds arbitrary bytes to decodeTick as a feed message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "json/tick_decode.hpp"

using namespace quotecheck;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view message(reinterpret_cast<const char*>(data), size);
  TickDecode got = decodeTick(message);

  TickDecode again = decodeTick(message);
  require(got.tick == again.tick && got.error == again.error, "decoding is not repeatable",
          got.error);

  bool wellFormed = false;
  boost::json::value value = fuzz::domParse(message, false, wellFormed);
  if (!wellFormed) {
    require(fuzz::isSyntaxError(got.error), "malformed first value without a syntax error",
            got.error);
    require(got.tick == MarketTick{}, "malformed first value left fields filled", got.error);
    return 0;
  }
  require(!fuzz::isSyntaxError(got.error), "well-formed value reported as malformed", got.error);
  if (value.is_object()) {
    fuzz::checkAgainstObject(got.tick, value.get_object(), got.error);
  } else {
    require(got.tick == MarketTick{}, "a value that is not an object left fields filled",
            got.error);
    require(value.is_null() == got.error.empty(), "only null decodes without error", got.error);
  }
  return 0;
}
