#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "json/login_result.hpp"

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
    // What the backends' own encoders write: each byte that is not UTF-8 and
    // each unpaired surrogate escape reads as U+FFFD (and such a token is
    // then never sent: it is not ASCII).
    {"invalid UTF-8 in the token", "{\"token\":\"ab\xFF\"}", "ab\uFFFD"},
    {"token cut inside a character", "{\"token\":\"ab\xE2\x82\"}", "ab\uFFFD\uFFFD"},
    {"invalid UTF-8 in another member", "{\"user\":\"Z\xF6rv\",\"token\":\"abc\"}", "abc"},
    {"lead byte just before the end", "{\"token\":\"ab\xF1\"}", "ab\uFFFD"},
    {"invalid UTF-8 outside a string", "{\"token\":\"abc\"\xFF}", ""},
    {"lone surrogate in another member", R"({"user":"\ud800","token":"abc"})", "abc"},
    {"lone surrogate in the token", R"({"token":"a\udc00"})", "a\uFFFD"},
    {"high surrogate before another high", R"({"token":"\ud83d\ud83d\ude00"})", "\uFFFD\U0001F600"},
    {"valid surrogate pair", R"({"token":"\ud83d\ude00"})", "\U0001F600"},
    {"10,000 levels in another member",
     R"({"x":)" + std::string(9999, '[') + std::string(9999, ']') + R"(,"token":"abc"})", "abc"},
    {"10,001 levels",
     R"({"x":)" + std::string(10000, '[') + std::string(10000, ']') + R"(,"token":"abc"})", ""},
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
