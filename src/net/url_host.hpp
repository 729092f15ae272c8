// A host as it is written in a URL or a Host header: an IPv6 literal in
// brackets ("[::1]"), anything else as it is.
#pragma once

#include <string>
#include <string_view>

namespace quotecheck {

inline std::string urlHost(std::string_view host) {
  if (host.find(':') == std::string_view::npos) return std::string(host);
  return "[" + std::string(host) + "]";
}

}  // namespace quotecheck
