// Decoding the backend's login answer.
#pragma once

#include <string>
#include <string_view>

namespace quotecheck {

// What the backend's login answer holds for us: only its bearer token.
struct LoginResult {
  std::string token;  // empty when there is none
};

// Decodes the first JSON value of a login response body. The token stays
// empty when the value is not a well-formed object with a string "token"
// member (matched exactly, failing that ignoring case).
LoginResult decodeLoginResult(std::string_view body);

}  // namespace quotecheck
