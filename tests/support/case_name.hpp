// A test-case name as GoogleTest accepts it: letters and digits kept, every
// other byte an underscore.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace quotecheck {

inline std::string caseName(std::string_view name) {
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

}  // namespace quotecheck
