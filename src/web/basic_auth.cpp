#include "web/basic_auth.hpp"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cctype>
#include <memory>

namespace quotecheck {

namespace {

// A bcrypt hash of a string nobody is told, for names that are not users.
constexpr const char* kStandInHash = "$2b$10$Dzc54cg.pcpZFGO9XsAUPu9k0qdUu/hGvylyePdiPzUg36Pb.kORS";

// Bounds the cache against a client that tries many passwords.
constexpr std::size_t kMaxCachedChecks = 1024;

std::string cacheKey(const std::string& user, const std::string& hash,
                     const std::string& password) {
  std::string input = user;
  input.push_back('\0');
  input += hash;
  input.push_back('\0');
  input += password;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr);
  OPENSSL_cleanse(input.data(), input.size());
  return std::string(reinterpret_cast<const char*>(digest), size);
}

const std::string& hashFor(const std::map<std::string, std::string>& users,
                           const std::string& user) {
  static const std::string standIn = kStandInHash;
  auto it = users.find(user);
  return it == users.end() ? standIn : it->second;
}

}  // namespace

std::optional<BasicCredentials> parseBasicAuthorization(std::string_view value) {
  constexpr std::string_view kScheme = "basic ";
  if (value.size() < kScheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(value[i])) != kScheme[i]) return std::nullopt;
  std::string_view encoded = value.substr(kScheme.size());
  if (encoded.empty() || encoded.size() % 4 != 0) return std::nullopt;
  std::string decoded(encoded.size() / 4 * 3 + 1, '\0');
  const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                   reinterpret_cast<const unsigned char*>(encoded.data()),
                                   static_cast<int>(encoded.size()));
  if (size < 0) return std::nullopt;
  std::size_t length = static_cast<std::size_t>(size);
  // EVP_DecodeBlock counts the bytes the padding stands for.
  if (encoded.ends_with("=="))
    length -= 2;
  else if (encoded.ends_with("="))
    length -= 1;
  decoded.resize(length);
  const auto colon = decoded.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return BasicCredentials{decoded.substr(0, colon), decoded.substr(colon + 1)};
}

bool bcryptMatches(const std::string& password, const std::string& hash) {
  auto data = std::make_unique<crypt_data>();
  const char* result = crypt_r(password.c_str(), hash.c_str(), data.get());
  // crypt_r fails with a string starting with '*', never a valid hash.
  const bool matches = result && result[0] != '*' &&
                       std::string_view(result).size() == hash.size() &&
                       CRYPTO_memcmp(result, hash.data(), hash.size()) == 0;
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return matches;
}

BasicAuthCheck lookUpBasicAuth(const std::map<std::string, std::string>& users,
                               const BasicCredentials& credentials, BasicAuthCache& cache) {
  BasicAuthCheck check;
  check.key = cacheKey(credentials.user, hashFor(users, credentials.user), credentials.password);
  std::lock_guard lock(cache.mutex);
  auto it = cache.verified.find(check.key);
  if (it != cache.verified.end()) check.cached = it->second;
  return check;
}

bool verifyBasicAuth(const std::map<std::string, std::string>& users,
                     const BasicCredentials& credentials, const std::string& key,
                     BasicAuthCache& cache) {
  const bool known = users.count(credentials.user) != 0;
  const bool ok = bcryptMatches(credentials.password, hashFor(users, credentials.user)) && known;
  std::lock_guard lock(cache.mutex);
  if (cache.verified.size() >= kMaxCachedChecks) cache.verified.clear();
  cache.verified[key] = ok;
  return ok;
}

}  // namespace quotecheck
