// HTTP basic authentication against bcrypt hashes, with what was verified
// kept so that a client that asks again and again (a scraper) pays bcrypt
// once, not every time.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quotecheck {

struct BasicCredentials {
  std::string user;
  std::string password;
};

// The user and password of an "Authorization: Basic ..." value; none when
// the value is not that.
std::optional<BasicCredentials> parseBasicAuthorization(std::string_view value);

// What a check of the same user, hash and password found before; keyed by a
// SHA-256 of the three, so no password is held.
struct BasicAuthCache {
  std::mutex mutex;
  std::unordered_map<std::string, bool> verified;
};

struct BasicAuthCheck {
  std::string key;             // the cache key of this attempt
  std::optional<bool> cached;  // none: bcrypt must decide
};

// Looks the credentials up; an unknown user is checked against a stand-in
// hash, so a wrong name costs as much as a wrong password.
BasicAuthCheck lookUpBasicAuth(const std::map<std::string, std::string>& users,
                               const BasicCredentials& credentials, BasicAuthCache& cache);

// Runs bcrypt (slow by design) and keeps the outcome.
bool verifyBasicAuth(const std::map<std::string, std::string>& users,
                     const BasicCredentials& credentials, const std::string& key,
                     BasicAuthCache& cache);

// crypt(3) of `password` with the salt of `hash`, compared in constant time.
bool bcryptMatches(const std::string& password, const std::string& hash);

}  // namespace quotecheck
