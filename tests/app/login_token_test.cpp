#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "app/login_result.hpp"

namespace quotecheck {
namespace {

struct TokenCase {
  const char* name;
  std::string body;
  std::string want;
};

void PrintTo(const TokenCase& c, std::ostream* os) {
  *os << c.name;
}

const TokenCase tokenCases[] = {
    {"token member", R"({"token":"abc.def"})", "abc.def"},
    {"other members ignored", R"({"user":{"token":"no"},"token":"abc","list":[1,{"a":null}]})",
     "abc"},
    {"capitalised key", R"({"Token":"abc"})", "abc"},
    {"upper-case key", R"({"TOKEN":"abc"})", "abc"},
    {"Kelvin sign folds to k", R"({"to\u212Aen":"abc"})", "abc"},
    {"escapes decoded", R"({"t\u006fken":"a\/b\u0026c"})", "a/b&c"},
    {"later member wins", R"({"token":"a","Token":"b"})", "b"},
    {"later null keeps the token", R"({"token":"a","token":null})", "a"},
    {"two values use the first", R"({"token":"first"}{"token":"second"})", "first"},
    {"data after the value ignored", R"({"token":"abc"} trailing)", "abc"},
    {"empty string", R"({"token":""})", ""},
    {"null token", R"({"token":null})", ""},
    {"number token", R"({"token":5})", ""},
    {"object token", R"({"token":{"value":"abc"}})", ""},
    {"array token", R"({"token":["abc"]})", ""},
    {"non-string after a good token", R"({"token":"abc","token":true})", ""},
    {"missing token", R"({"error":"invalid credentials"})", ""},
    {"nested token only", R"({"data":{"token":"abc"}})", ""},
    {"cut off after a good member", R"({"token":"abc","expires":36)", ""},
    {"malformed after a good member", R"({"token":"abc",})", ""},
    {"empty body", "", ""},
    {"not JSON", "Unauthorized", ""},
    {"array body", R"(["token","abc"])", ""},
    {"string body", R"("abc")", ""},
    {"byte-order mark", "\xEF\xBB\xBF{\"token\":\"abc\"}", ""},
};

class DecodeLoginResult : public testing::TestWithParam<TokenCase> {};

TEST_P(DecodeLoginResult, TakesOnlyAWellFormedStringToken) {
  EXPECT_EQ(decodeLoginResult(GetParam().body).token, GetParam().want);
}

std::string caseName(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p) {
    out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeLoginResult, testing::ValuesIn(tokenCases),
                         [](const auto& info) { return caseName(info.param.name); });

}  // namespace
}  // namespace quotecheck
