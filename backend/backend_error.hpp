// The one shape of a failure in backend/: what went wrong in words, and the
// system error behind it when there is one.
#pragma once

#include <string>
#include <system_error>

namespace quotecheck::backend {

struct BackendError {
  std::string text;  // empty: no failure
  std::error_code code;

  explicit operator bool() const { return !text.empty(); }
  bool portInUse() const { return code == std::errc::address_in_use; }
};

}  // namespace quotecheck::backend
