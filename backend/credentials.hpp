// The demo account and the bearer tokens the backend issues.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "backend_error.hpp"
#include "net/backend_contract.hpp"

namespace quotecheck::backend {

struct Credentials {
  std::string account{kDemoAccount};
  std::string password{kDemoPassword};
};

// The defaults, overridden by QUOTECHECK_BACKEND_ACCOUNT and
// QUOTECHECK_BACKEND_PASSWORD when they are set.
Credentials credentialsFromEnvironment();

// Compares without an early exit, so the time taken does not tell how much
// of a guess was right.
bool sameSecret(std::string_view a, std::string_view b);

struct IssuedToken {
  std::string token;
  BackendError error;
};

// 32 bytes from the kernel's secure random source, as 64 hex digits.
IssuedToken randomToken();

// The tokens issued so far; the oldest are forgotten beyond `capacity`.
struct TokenRegistry {
  std::mutex mutex;
  std::deque<std::string> order;
  std::unordered_set<std::string> tokens;
  std::size_t capacity = 1024;
};

void rememberToken(TokenRegistry& registry, const std::string& token);
bool knownToken(TokenRegistry& registry, std::string_view token);

}  // namespace quotecheck::backend
