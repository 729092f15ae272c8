// The login settings both programs take from their environment.
#include "run/login_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace quotecheck {
namespace {

// Sets (or, with nullopt, unsets) one variable for the life of a scope.
struct ScopedVariable {
  // The variable's name; the pointer must outlive the object.
  const char* name;
  // The value found on construction, or none if the variable was unset; the destructor restores it
  // or unsets the variable to match.
  std::optional<std::string> saved;
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name(name) {
    if (const char* old = std::getenv(name)) saved = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (saved) {
      ::setenv(name, saved->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
};

TEST(LoginSettings, AnEmptyVariableCountsAsUnset) {
  struct Case {
    std::optional<std::string> account, password;
    std::string wantAccount, wantPassword;
  };
  // Empty values fall back to the defaults, while a single space is not empty and is kept as
  // given.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "demo-user", "tulipfox"},
      {"", "", "demo-user", "tulipfox"},
      {"7001", "", "7001", "tulipfox"},
      {"", "s3cret", "demo-user", "s3cret"},
      {"7001", "s3cret", "7001", "s3cret"},
      {" ", std::nullopt, " ", "tulipfox"},
  };
  for (const auto& c : cases) {
    // Both variables are set for each case and restored at the end of each iteration, so no case
    // leaks into the next.
    ScopedVariable account("QUOTECHECK_ACCOUNT", c.account);
    ScopedVariable password("QUOTECHECK_PASSWORD", c.password);
    LoginSettings settings = loginSettingsFromEnvironment();
    EXPECT_EQ(settings.accountNumber, c.wantAccount) << c.account.value_or("(unset)");
    EXPECT_EQ(settings.password, c.wantPassword) << c.password.value_or("(unset)");
  }
}

}  // namespace
}  // namespace quotecheck
