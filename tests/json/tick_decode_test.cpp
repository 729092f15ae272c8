#include "json/tick_decode.hpp"
#include "support/tick_list_whole.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/case_name.hpp"

// The cases spell out only the fields that matter; the rest stay zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quotecheck {

void PrintTo(const MarketTick& t, std::ostream* os) {
  *os << "{Type=\"" << t.Type << "\" Symbol=\"" << t.Symbol << "\" Bid=" << t.Bid
      << " Ask=" << t.Ask << " Spread=" << t.Spread << " Timestamp=" << t.Timestamp << " LP=\""
      << t.LP << "\"}";
}

namespace {

const std::string typical =
    R"({"type":"quote","symbol":"XAUUSD","bid":2650.45,"ask":2650.95,"spread":0.5,)"
    R"("timestamp":1765771200,"lp":"LMAX"})";

const MarketTick typicalTick{.Type = "quote",
                             .Symbol = "XAUUSD",
                             .Bid = 2650.45,
                             .Ask = 2650.95,
                             .Spread = 0.5,
                             .Timestamp = 1765771200,
                             .LP = "LMAX"};

std::string nested(int levels) {
  return R"({"extra":)" + std::string(levels, '[') + std::string(levels, ']') + R"(,"bid":1})";
}

struct TickCase {
  const char* name;
  std::string input;
  MarketTick want;
  std::string error;  // empty: no error expected; else a part of the expected error
};

void PrintTo(const TickCase& c, std::ostream* os) {
  *os << c.name;
}

const TickCase tickCases[] = {
    // Fields and keys.
    {"typical message", typical, typicalTick, ""},
    {"only symbol and bid",
     R"({"symbol":"XAUUSD","bid":2650.45})",
     {.Symbol = "XAUUSD", .Bid = 2650.45},
     ""},
    {"keys in any order, blanks around",
     " \n{ \"lp\" : \"X\" , \"type\":\"t\"}\t",
     {.Type = "t", .LP = "X"},
     ""},
    {"capitalised keys",
     R"({"Symbol":"XAUUSD","Bid":1.5,"TIMESTAMP":7,"Lp":"A"})",
     {.Symbol = "XAUUSD", .Bid = 1.5, .Timestamp = 7, .LP = "A"},
     ""},
    {"later bid wins over Bid", R"({"Bid":1.5,"bid":2.5})", {.Bid = 2.5}, ""},
    {"later Bid wins over bid", R"({"bid":1.5,"Bid":2.5})", {.Bid = 2.5}, ""},
    {"later null keeps the earlier value",
     R"({"bid":1.5,"Bid":null,"symbol":"A","symbol":null})",
     {.Symbol = "A", .Bid = 1.5},
     ""},
    {"null leaves fields zero", R"({"symbol":null,"bid":null,"timestamp":null})", {}, ""},
    {"escapes in keys are decoded first",
     R"({"\u0062id":2,"SYMBO\u004C":"X"})",
     {.Symbol = "X", .Bid = 2},
     ""},
    {"long s folds to s",
     "{\"\\u017Fymbol\":\"A\",\"\xC5\xBFpread\":3}",
     {.Symbol = "A", .Spread = 3},
     ""},
    {"Kelvin sign folds to k", R"({"as\u212A":4,"AS\u212a":5})", {.Ask = 5}, ""},
    {"dotted and dotless i do not fold to i",
     R"({"b\u0130d":1,"b\u0131d":2,"B\u00CDD":3})",
     {},
     ""},
    {"near misses are unknown members", R"({"bid ":1,"bids":2,"bi":3,"":4,"b\u0000id":5})", {}, ""},
    {"long unknown key", "{\"" + std::string(300, 's') + "\":1,\"bid\":1}", {.Bid = 1}, ""},
    {"escapes in text are decoded",
     R"({"lp":"L\"M\\A\/X\u00e9\ud83d\udcca\n"})",
     {.LP = "L\"M\\A/X\xC3\xA9\xF0\x9F\x93\x8A\n"},
     ""},
    {"long text with escapes arrives whole",
     R"({"type":"a\n)" + std::string(5000, 'z') + R"(","type":"b)" + std::string(9000, 'y') + "\"}",
     {.Type = "b" + std::string(9000, 'y')},
     ""},
    {"unknown members of any kind are skipped",
     R"({"x":{"bid":9,"symbol":"NO"},"y":[{"ask":9}],"z":true,"w":null,"symbol":"XAUUSD"})",
     {.Symbol = "XAUUSD"},
     ""},
    {"10,000 levels, deep inside an unknown member", nested(9999), {.Bid = 1}, ""},
    {"10,001 levels", nested(10000), {}, "invalid JSON at offset 10008: nested deeper"},
    {"only the first value counts", typical + R"({"bid":1})", typicalTick, ""},
    {"data after the first value is ignored", R"({"bid":1} garbage)", {.Bid = 1}, ""},

    // What the backends' own encoders write: each byte that is not UTF-8 and
    // each unpaired surrogate escape reads as U+FFFD.
    {"Latin-1 byte", "{\"lp\":\"Z\xF6rv\",\"bid\":1}", {.Bid = 1, .LP = "Z\uFFFDrv"}, ""},
    {"name cut inside a character",
     "{\"lp\":\"\xE2\x82\",\"bid\":1}",
     {.Bid = 1, .LP = "\uFFFD\uFFFD"},
     ""},
    {"four-byte lead byte just before the end", "{\"lp\":\"CC\xF1\"}", {.LP = "CC\uFFFD"}, ""},
    {"overlong form", "{\"lp\":\"\xC0\xAF\"}", {.LP = "\uFFFD\uFFFD"}, ""},
    {"surrogate in UTF-8", "{\"lp\":\"\xED\xA0\x80\"}", {.LP = "\uFFFD\uFFFD\uFFFD"}, ""},
    {"invalid UTF-8 in a skipped member", "{\"x\":\"\xFF\",\"bid\":1}", {.Bid = 1}, ""},
    {"invalid UTF-8 in a key", "{\"b\xFFid\":5,\"bid\":1}", {.Bid = 1}, ""},
    {"invalid UTF-8 in a string of the wrong kind",
     "{\"bid\":\"\xFF\",\"ask\":1}",
     {.Ask = 1},
     R"(tick field "bid": expected a number, got a string)"},
    {"lone high surrogate", R"({"lp":"\ud83d","bid":1})", {.Bid = 1, .LP = "\uFFFD"}, ""},
    {"lone low surrogate", R"({"lp":"a\uDE00b"})", {.LP = "a\uFFFDb"}, ""},
    {"high surrogate before a letter", R"({"lp":"\ud83dA"})", {.LP = "\uFFFDA"}, ""},
    {"high surrogate before another high",
     R"({"lp":"\ud83d\ud83d\ude00"})",
     {.LP = "\uFFFD\U0001F600"},
     ""},
    {"high surrogate before a plain escape", R"({"lp":"\ud83d\u0041"})", {.LP = "\uFFFDA"}, ""},
    {"valid surrogate pair", R"({"lp":"\ud83d\ude00"})", {.LP = "\U0001F600"}, ""},
    {"escaped backslash before u", R"({"lp":"\\ud83d\ud83d"})", {.LP = "\\ud83d\uFFFD"}, ""},
    {"lone surrogate with a kind error after it",
     R"({"lp":"\udc00","bid":"x","ask":2})",
     {.Ask = 2, .LP = "\uFFFD"},
     R"(tick field "bid": expected a number, got a string)"},
    {"lone surrogate and a syntax error", R"({"lp":"\udc00","bid":1,})", {}, "invalid JSON"},

    // Prices.
    {"integer price", R"({"bid":2650})", {.Bid = 2650}, ""},
    {"negative and exponent prices",
     R"({"bid":-1.25,"ask":2.5E3,"spread":1e-2})",
     {.Bid = -1.25, .Ask = 2500, .Spread = 0.01},
     ""},
    {"prices are correctly rounded",
     R"({"bid":1.2345678901234567e-200,"ask":9007199254740993})",
     {.Bid = 1.2345678901234567e-200, .Ask = 9007199254740992.0},
     ""},
    {"fifteen digits and sixteen, either side of the quick conversion",
     R"({"bid":12345678901234.5,"ask":1234567890123.4567,"spread":-0.000000000000001})",
     {.Bid = 12345678901234.5, .Ask = 1234567890123.4567, .Spread = -0.000000000000001},
     ""},
    {"largest float", R"({"bid":1.7976931348623158e308})", {.Bid = DBL_MAX}, ""},
    {"integer beyond int64 as a price",
     R"({"bid":18446744073709551615,"ask":1e20})",
     {.Bid = 18446744073709551615.0, .Ask = 1e20},
     ""},
    {"tiny price rounds to zero",
     R"({"bid":2.4e-324,"ask":5e-324})",
     {.Ask = std::numeric_limits<double>::denorm_min()},
     ""},
    {"price beyond float64 range",
     R"({"symbol":"A","bid":1e400,"ask":2})",
     {.Symbol = "A", .Ask = 2},
     R"(tick field "bid": 1e400 is out of range for a 64-bit float)"},
    {"negative price beyond range",
     R"({"spread":-1.8e308})",
     {},
     R"(tick field "spread": -1.8e308 is out of range)"},

    // Timestamps.
    {"timestamp minus zero", R"({"timestamp":-0})", {}, ""},
    {"timestamp int64 limits",
     R"({"timestamp":9223372036854775807,"Timestamp":-9223372036854775808})",
     {.Timestamp = std::numeric_limits<std::int64_t>::min()},
     ""},
    {"timestamp with fraction",
     R"({"timestamp":1.0,"symbol":"XAUUSD","bid":1})",
     {.Symbol = "XAUUSD", .Bid = 1},
     R"(tick field "timestamp": expected an integer, got 1.0)"},
    {"timestamp with exponent",
     R"({"symbol":"XAUUSD","timestamp":1e3,"lp":"L"})",
     {.Symbol = "XAUUSD", .LP = "L"},
     R"(tick field "timestamp": expected an integer, got 1e3)"},
    {"timestamp just beyond int64",
     R"({"timestamp":9223372036854775808,"bid":1})",
     {.Bid = 1},
     R"(tick field "timestamp": 9223372036854775808 is out of range for a 64-bit signed integer)"},
    {"timestamp just below int64",
     R"({"timestamp":-9223372036854775809})",
     {},
     "-9223372036854775809 is out of range"},
    {"timestamp far beyond int64",
     R"({"timestamp":123456789012345678901234567890})",
     {},
     "is out of range for a 64-bit signed integer"},
    {"long literal is shortened in the error",
     R"({"timestamp":1)" + std::string(100, '0') + "}",
     {},
     R"("timestamp": 1000000000000000000000000000000000000000... is out of range)"},

    // Kinds.
    {"string bid",
     R"({"symbol":"XAUUSD","bid":"2650.45","ask":1})",
     {.Symbol = "XAUUSD", .Ask = 1},
     R"(tick field "bid": expected a number, got a string)"},
    {"number symbol",
     R"({"symbol":5,"bid":1})",
     {.Bid = 1},
     R"(tick field "symbol": expected a string, got a number)"},
    {"boolean lp", R"({"lp":true})", {}, R"(tick field "lp": expected a string, got a boolean)"},
    {"object type, its members stay inside",
     R"({"type":{"bid":9},"ask":1})",
     {.Ask = 1},
     R"(tick field "type": expected a string, got an object)"},
    {"array bid",
     R"({"bid":[1],"ask":1})",
     {.Ask = 1},
     R"(tick field "bid": expected a number, got an array)"},
    {"string timestamp",
     R"({"timestamp":"1765771200"})",
     {},
     R"(tick field "timestamp": expected a number, got a string)"},
    {"the first error is kept", R"({"bid":"x","ask":"y"})", {}, R"(tick field "bid")"},
    {"a wrong kind leaves the earlier value",
     R"({"bid":1.5,"Bid":"x"})",
     {.Bid = 1.5},
     "expected a number, got a string"},

    // Top-level values.
    {"null message", "null", {}, ""},
    {"null message with blanks", " null\n", {}, ""},
    {"empty object", "{}", {}, ""},
    {"array message", R"([{"bid":1}])", {}, "tick: expected a JSON object, got an array"},
    {"string message", R"("XAUUSD")", {}, "tick: expected a JSON object, got a string"},
    {"number message", "2650.45", {}, "tick: expected a JSON object, got a number"},
    {"boolean message", "false", {}, "tick: expected a JSON object, got a boolean"},

    // Syntax errors leave the record all zero.
    {"empty message", "", {}, "invalid JSON at offset 0: unexpected end of input"},
    {"blank message", " \r\n\t", {}, "invalid JSON at offset 4: unexpected end of input"},
    {"missing closing brace",
     R"({"symbol":"XAUUSD","bid":2650.45)",
     {},
     "invalid JSON at offset 32: unexpected end of input"},
    {"cut off inside a text", R"({"symbol":"XAU)", {}, "unexpected end of input"},
    {"byte-order mark", "\xEF\xBB\xBF" + typical, {}, "invalid JSON at offset 0: syntax error"},
    {"bad value after good members",
     R"({"symbol":"XAUUSD","bid":x})",
     {},
     "invalid JSON at offset 25: syntax error"},
    {"syntax error replaces an earlier kind error",
     R"({"bid":"x",})",
     {},
     "invalid JSON at offset"},
    {"trailing comma", R"({"bid":1,})", {}, "invalid JSON"},
    {"comment", R"({"bid":1 /* c */})", {}, "invalid JSON"},
    {"single quotes", "{'bid':1}", {}, "invalid JSON"},
    {"invalid UTF-8 outside a string", "{\"bid\":1\xFF}", {}, "invalid JSON"},
    {"lone surrogate escape outside a string", R"({"bid":1,\ud83d})", {}, "invalid JSON"},
    {"leading zero", R"({"bid":01})", {}, "invalid JSON"},
    // The parser keeps exponents in 32 bits and rejects larger ones outright.
    {"exponent beyond 32 bits",
     R"({"symbol":"A","bid":1e9999999999})",
     {},
     "number exponent too large"},
};

class DecodeTick : public testing::TestWithParam<TickCase> {};

TEST_P(DecodeTick, FollowsTheRules) {
  const TickCase& c = GetParam();
  TickDecode got = decodeTick(c.input);
  EXPECT_EQ(got.tick, c.want);
  if (c.error.empty()) {
    EXPECT_EQ(got.error, "");
  } else {
    EXPECT_NE(got.error.find(c.error), std::string::npos) << "error: " << got.error;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeTick, testing::ValuesIn(tickCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(DecodeTick, PriceSignsSurvive) {
  TickDecode got = decodeTick(R"({"bid":-0.0,"ask":-2.4e-324,"spread":-0})");
  EXPECT_EQ(got.error, "");
  EXPECT_TRUE(std::signbit(got.tick.Bid));
  EXPECT_TRUE(std::signbit(got.tick.Ask));
  EXPECT_TRUE(std::signbit(got.tick.Spread));
}

// Prices must equal a correctly rounded conversion of their literal, whatever
// path the decoder takes for it.
TEST(DecodeTick, PricesAreCorrectlyRoundedForManyLiterals) {
  std::mt19937_64 random(20251215);
  auto digits = [&random](int n, bool leadingZeroOk) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      int d = static_cast<int>(random() % 10);
      if (i == 0 && !leadingZeroOk && d == 0) d = 1 + static_cast<int>(random() % 9);
      out += static_cast<char>('0' + d);
    }
    return out;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string literal = random() % 2 ? "-" : "";
    int whole = 1 + static_cast<int>(random() % 10);
    literal += whole == 1 ? digits(1, true) : digits(whole, false);
    if (random() % 4 != 0) literal += "." + digits(1 + static_cast<int>(random() % 12), true);
    if (random() % 4 == 0) {
      literal += "e" + std::string(random() % 2 ? "-" : "") + std::to_string(random() % 40);
    }
    double want = 0;
    std::from_chars(literal.data(), literal.data() + literal.size(), want);
    TickDecode got = decodeTick(R"({"bid":)" + literal + "}");
    ASSERT_EQ(got.error, "") << literal;
    ASSERT_EQ(got.tick.Bid, want) << literal;
    ASSERT_EQ(std::signbit(got.tick.Bid), std::signbit(want)) << literal;
  }
}

struct ListCase {
  const char* name;
  std::string input;
  std::vector<MarketTick> want;
  std::string error;
};

void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

const ListCase listCases[] = {
    {"empty array", "[]", {}, ""},
    {"empty array with blanks", " \n[ ]\r\n\t ", {}, ""},
    {"ticks in order",
     "[" + typical + R"(,{"symbol":"XAUUSD","bid":1}])",
     {typicalTick, {.Symbol = "XAUUSD", .Bid = 1}},
     ""},
    {"null text", "null", {}, ""},
    {"null element is a zero record", R"([null,{"bid":1}])", {{}, {.Bid = 1}}, ""},
    {"number element keeps its place",
     R"([{"bid":1},5,{"bid":3}])",
     {{.Bid = 1}, {}, {.Bid = 3}},
     "tick at index 1: expected a JSON object, got a number"},
    {"array element keeps its place",
     R"([[{"bid":9}],{"bid":3}])",
     {{}, {.Bid = 3}},
     "tick at index 0: expected a JSON object, got an array"},
    {"text and boolean elements",
     R"(["x",true])",
     {{}, {}},
     "tick at index 0: expected a JSON object, got a string"},
    {"field error names the element",
     R"([{"bid":1},{"bid":"2","ask":2}])",
     {{.Bid = 1}, {.Ask = 2}},
     R"(tick at index 1, field "bid": expected a number, got a string)"},
    {"nested members stay inside their element",
     R"([{"x":{"bid":9},"Bid":1},{"y":[{"ask":9}]}])",
     {{.Bid = 1}, {}},
     ""},
    {"each element starts from zero",
     R"([{"bid":1,"lp":"A"},{"ask":2}])",
     {{.Bid = 1, .LP = "A"}, {.Ask = 2}},
     ""},
    {"object text", R"({"bid":1})", {}, "tick list: expected a JSON array, got an object"},
    {"number text", "5", {}, "tick list: expected a JSON array, got a number"},
    {"text cut off after complete elements",
     "[" + typical + "," + typical,
     {},
     "unexpected end of input"},
    {"text cut off inside an element",
     R"([{"bid":1},{"bid":2.5)",
     {},
     "invalid JSON at offset 21: unexpected end of input"},
    {"empty text", "", {}, "invalid JSON at offset 0: unexpected end of input"},
    {"blank text", "  \n", {}, "unexpected end of input"},
    {"byte-order mark", "\xEF\xBB\xBF[]", {}, "invalid JSON at offset 0: syntax error"},
    {"data after the array",
     R"([{"bid":1}] x)",
     {},
     "invalid JSON at offset 12: unexpected data after the value"},
    {"second value after the array",
     "[][]",
     {},
     "invalid JSON at offset 2: unexpected data after the value"},
    {"data after null", "null x", {}, "unexpected data after the value"},
    {"syntax error after a kind error", R"([5,{"bid":1},])", {}, "invalid JSON at offset 13"},
};

class DecodeTickList : public testing::TestWithParam<ListCase> {};

TEST_P(DecodeTickList, FollowsTheRules) {
  const ListCase& c = GetParam();
  TickListDecode got = decodeTickList(c.input);
  EXPECT_EQ(got.ticks, c.want);
  if (c.error.empty()) {
    EXPECT_EQ(got.error, "");
  } else {
    EXPECT_NE(got.error.find(c.error), std::string::npos) << "error: " << got.error;
  }
  // The summary the tick-file reports use agrees with the whole list.
  TickListSummary summary = summariseTickList(c.input);
  EXPECT_EQ(summary.count, got.ticks.size());
  EXPECT_EQ(summary.last, got.ticks.empty() ? MarketTick{} : got.ticks.back());
  EXPECT_EQ(summary.error, got.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeTickList, testing::ValuesIn(listCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(DecodeTickList, LargeListKeepsEveryElement) {
  std::string text = "[";
  for (int i = 0; i < 10000; ++i) {
    text += (i ? "," : "") + std::string(R"({"timestamp":)") + std::to_string(i) + "}";
  }
  text += "]";
  TickListDecode got = decodeTickList(text);
  ASSERT_EQ(got.error, "");
  ASSERT_EQ(got.ticks.size(), 10000u);
  EXPECT_EQ(got.ticks.front().Timestamp, 0);
  EXPECT_EQ(got.ticks.back().Timestamp, 9999);
}

}  // namespace
}  // namespace quotecheck
