// Feeds arbitrary bytes to decodeLoginResult as a login answer's body, and
// to the scan that tells the HTTP client when the body's first value is over.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "json/json_value_scan.hpp"
#include "json/login_result.hpp"

using namespace quotecheck;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  LoginResult got = decodeLoginResult(body);
  require(decodeLoginResult(body).token == got.token, "decoding is not repeatable", got.token);
  fuzz::requireUtf8(got.token, got.token);

  bool wellFormed = false;
  boost::json::value value = fuzz::domParse(body, false, wellFormed);
  if (!wellFormed || !value.is_object()) {
    require(got.token.empty(), "a token from a malformed or non-object value", got.token);
  }

  // The client stops reading once the scan says the first value is over:
  // what it has read by then must decode to the same token.
  std::size_t piece = size ? 1 + data[0] % 61 : 1;
  JsonValueScan scan;
  for (std::size_t at = 0; at < size; at += piece) {
    if (scanJsonPiece(scan, body.substr(at, piece))) {
      std::string_view read = body.substr(0, std::min(size, at + piece));
      require(decodeLoginResult(read).token == got.token, "the scan stopped too early", got.token);
      break;
    }
  }
  return 0;
}
