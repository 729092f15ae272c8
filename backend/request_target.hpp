// The two parts of a request target the backends look at.
#pragma once

#include "net/backend_contract.hpp"

#include <string_view>

namespace quotecheck::backend {

// The path: the target up to its query.
inline std::string_view targetPath(std::string_view target) {
  return target.substr(0, target.find('?'));
}

// The token of a feed target "/ws?token=...": everything after "token=" when
// the query starts with it, taken as sent (the checker does not escape it).
inline std::string_view queryToken(std::string_view target) {
  auto query = target.find('?');
  if (query == std::string_view::npos) return {};
  std::string_view rest = target.substr(query + 1);
  if (!rest.starts_with(kFeedTokenQuery)) return {};
  return rest.substr(kFeedTokenQuery.size());
}

}  // namespace quotecheck::backend
