#include "credentials.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace quotecheck::backend {

Credentials credentialsFromEnvironment() {
  Credentials credentials;
  if (const char* account = std::getenv("QUOTECHECK_BACKEND_ACCOUNT"))
    credentials.account = account;
  if (const char* password = std::getenv("QUOTECHECK_BACKEND_PASSWORD"))
    credentials.password = password;
  return credentials;
}

bool sameSecret(std::string_view a, std::string_view b) {
  std::size_t longest = a.size() > b.size() ? a.size() : b.size();
  unsigned difference = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < longest; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    difference |= static_cast<unsigned>(x ^ y);
  }
  return difference == 0;
}

IssuedToken randomToken() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::error_code code(errno, std::generic_category());
      return {{}, {"getrandom: " + code.message(), code}};
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0x0f]);
  }
  return {std::move(token), {}};
}

void rememberToken(TokenRegistry& registry, const std::string& token) {
  std::lock_guard lock(registry.mutex);
  if (!registry.tokens.insert(token).second) return;
  registry.order.push_back(token);
  if (registry.order.size() > registry.capacity) {
    registry.tokens.erase(registry.order.front());
    registry.order.pop_front();
  }
}

bool knownToken(TokenRegistry& registry, std::string_view token) {
  std::lock_guard lock(registry.mutex);
  return registry.tokens.contains(std::string(token));
}

}  // namespace quotecheck::backend
