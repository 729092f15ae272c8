// The one Prometheus text writer: its number format and label escaping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/exposition.hpp"

namespace quotecheck {
namespace {

TEST(Exposition, NumbersAreTheShortestTextThatReadsBack) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {12, "12"},
      {-0.5, "-0.5"},
      {1765830000.125, "1765830000.125"},
      {2650.1, "2650.1"},
      {1e-7, "1e-07"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (auto [value, text] : cases) {
    std::string out;
    appendNumber(out, value);
    EXPECT_EQ(out, text);
  }
}

TEST(Exposition, LabelValuesEscapeBackslashQuoteAndLineFeed) {
  std::string out;
  const Label common[] = {{"backend", "a\"b\\c\nd"}};
  Exposition w{out, common};
  w.family("x_total", "counter", "Help.");
  w.sample("x_total", 3, {{"reason", "closed"}});
  w.sample("x", "_sum", 1.5, {});
  EXPECT_EQ(out,
            "# HELP x_total Help.\n# TYPE x_total counter\n"
            "x_total{backend=\"a\\\"b\\\\c\\nd\",reason=\"closed\"} 3\n"
            "x_sum{backend=\"a\\\"b\\\\c\\nd\"} 1.5\n");
  std::string bare;
  Exposition{bare}.sample("up", 1);
  EXPECT_EQ(bare, "up 1\n");
}

}  // namespace
}  // namespace quotecheck
