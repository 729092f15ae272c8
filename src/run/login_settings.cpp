#include "run/login_settings.hpp"

#include <boost/json/serialize.hpp>

#include <cstdlib>

namespace quotecheck {

namespace {

// Monitoring engines export an undefined macro as an empty string, so an
// empty variable counts as one left unset rather than as an empty login.
void overrideFrom(const char* name, std::string& value) {
  const char* set = std::getenv(name);
  if (set && *set) value = set;
}

}  // namespace

LoginSettings loginSettingsFromEnvironment() {
  LoginSettings settings;
  overrideFrom("QUOTECHECK_ACCOUNT", settings.accountNumber);
  overrideFrom("QUOTECHECK_PASSWORD", settings.password);
  return settings;
}

std::string loginData(const LoginSettings& settings) {
  return "{\"account_number\":" + boost::json::serialize(settings.accountNumber) +
         ",\"password\":" + boost::json::serialize(settings.password) + "}";
}

}  // namespace quotecheck
