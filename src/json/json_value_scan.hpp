// Follows a JSON text that arrives in pieces, such as an HTTP body, and tells
// when its first value is over: complete, or broken beyond repair. Reading
// any further cannot change what that value decodes to.
#pragma once

#include <memory>
#include <string_view>

namespace quotecheck {

struct JsonValueScanState;

struct JsonValueScan {
  JsonValueScan();
  ~JsonValueScan();
  std::unique_ptr<JsonValueScanState> state;
};

// Takes the next piece of the text; true once the first value is over.
bool scanJsonPiece(JsonValueScan& scan, std::string_view piece);

}  // namespace quotecheck
