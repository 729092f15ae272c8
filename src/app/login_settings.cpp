#include "app/login_settings.hpp"

#include <boost/json/serialize.hpp>

#include <cstdlib>

namespace quotecheck {

LoginSettings loginSettingsFromEnvironment() {
  LoginSettings settings;
  if (const char* account = std::getenv("QUOTECHECK_ACCOUNT")) settings.accountNumber = account;
  if (const char* password = std::getenv("QUOTECHECK_PASSWORD")) settings.password = password;
  return settings;
}

std::string loginData(const LoginSettings& settings) {
  return "{\"account_number\":" + boost::json::serialize(settings.accountNumber) +
         ",\"password\":" + boost::json::serialize(settings.password) + "}";
}

}  // namespace quotecheck
