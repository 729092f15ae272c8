#pragma once

#include <string>
#include <string_view>

namespace quotecheck {

// The bearer token from the first JSON value of a login response body, or
// empty when the value is not a well-formed object with a string "token"
// member (matched exactly, failing that ignoring case).
std::string decodeLoginToken(std::string_view body);

}  // namespace quotecheck
