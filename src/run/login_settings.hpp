// The account quotecheck logs in with, and the login request's body.
#pragma once

#include "net/backend_contract.hpp"

#include <string>

namespace quotecheck {

// The demo account sent at login.
struct LoginSettings {
  std::string accountNumber{kDemoAccount};
  std::string password{kDemoPassword};
};

// The defaults, overridden by QUOTECHECK_ACCOUNT and QUOTECHECK_PASSWORD when
// set and not empty. Not command-line options: a password there shows in
// process lists.
LoginSettings loginSettingsFromEnvironment();

// The login body: {"account_number":"...","password":"..."}, compact, with
// both values escaped as JSON strings.
std::string loginData(const LoginSettings& settings);

}  // namespace quotecheck
