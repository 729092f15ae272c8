#include "base/format.hpp"
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <boost/asio/error.hpp>

namespace quotecheck {
namespace {

TEST(Format, VerbsFlagsAndWidthsAsInPrintf) {
  EXPECT_EQ(formatText("[%3d] [%2d] [%d]", 7, 1234, -5), "[  7] [1234] [-5]");
  EXPECT_EQ(formatText("%8.2f|%5.2f|%.2f", 2650.456, 0.5, -0.004), " 2650.46| 0.50|-0.00");
  EXPECT_EQ(formatText("%.2f", 1e300).size(), 304u);
  EXPECT_EQ(formatText("%-10s|%s|%v", std::string("LMAX"), "x", std::string_view("y")),
            "LMAX      |x|y");
  EXPECT_EQ(formatText("%-10s|", std::string("VeryLongProviderName")), "VeryLongProviderName|");
  EXPECT_EQ(formatText("100%% %d", 5), "100% 5");
  EXPECT_EQ(formatText("%d %d", 1), "1 %!d(MISSING)");
}

TEST(Format, WidthsCountCodePointsNotBytes) {
  EXPECT_EQ(formatText("%-10s|", "Zörv"), "Zörv      |");
  EXPECT_EQ(formatText("%6s|", "↑ 1"), "   ↑ 1|");
  EXPECT_EQ(codePointCount("✅ ⚠️"), 4u);
}

TEST(Format, CodePointsAreCountedWhereverTheyFallInAText) {
  // Characters of one to four bytes, at every offset around the eight-byte
  // steps of the count.
  const std::string characters[] = {"a", "ö", "✅", "😀"};
  for (std::size_t shift = 0; shift < 9; ++shift) {
    for (std::size_t width = 0; width < 4; ++width) {
      std::string text(shift, 'x');
      std::size_t expected = shift;
      for (int i = 0; i < 5; ++i, ++expected) text += characters[(width + i) % 4];
      EXPECT_EQ(codePointCount(text), expected) << text;
    }
  }
  EXPECT_EQ(codePointCount(""), 0u);
  EXPECT_EQ(codePointCount("\x80\x80\x80\x80\x80\x80\x80\x80\xff"),
            1u);  // not UTF-8: lead bytes only
}

TEST(Format, VPrintsAnErrorsMessage) {
  boost::system::error_code ec = boost::asio::error::connection_refused;
  EXPECT_EQ(formatText("failed: %v", ec), "failed: " + ec.message());
}

TEST(Format, NumbersRoundExactlyAsPrintf) {
  std::vector<double> values = {0.125,
                                0.375,
                                2.675,
                                1.005,
                                -0.35,
                                2650.445,
                                1e-7,
                                -0.004,
                                0.0,
                                -0.0,
                                123456789.995,
                                0.5,
                                1.5,
                                2.5,
                                999.995,
                                1e11 + 0.005,
                                1e12,
                                1e15 + 0.5,
                                4503599627370497.0};
  // Prices as they come, and values right at half steps.
  std::uint64_t state = 88172645463325252ull;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    double price = static_cast<double>(state % 100000000) / 1000.0;  // 0 .. 99999.999
    values.push_back(i % 2 ? price : -price);
    values.push_back(static_cast<double>(state % 2000000) / 200.0 + 0.005);
  }
  for (double value : values) {
    for (const char* format : {"%8.2f", "%.0f", "%.1f", "%5.3f", "%.6f"}) {
      char expected[400];
      std::snprintf(expected, sizeof expected, format, value);
      ASSERT_EQ(formatText(format, value), expected) << format << " " << value;
    }
    // The quick way with a width, as the tick lines use it: exact whenever it
    // answers.
    char expected[400];
    std::snprintf(expected, sizeof expected, "%8.2f", value);
    char written[64];
    if (char* end = quickFixed(written, value, 2, 8)) {
      ASSERT_EQ(std::string(written, end), expected) << value;
    }
  }
}

TEST(Format, QuickFixedAnswersForEveryPriceOfTwoDecimals) {
  // Both signs, widths from none to wider than any price, and magnitudes on
  // both sides of 42,949,672.95, where the arithmetic changes from 32 to 64
  // bits.
  std::uint64_t state = 88172645463325252ull;
  for (int i = 0; i < 100000; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    std::uint64_t cents = (state >> 8) % (i % 2 ? 1000000000 : 10000000000);
    double price = static_cast<double>(cents) / 100.0 * ((state & 1) ? -1 : 1);
    int width = static_cast<int>((state >> 1) % 20);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%*.2f", width, price);
    char written[64];
    char* end = quickFixed(written, price, 2, static_cast<std::size_t>(width));
    ASSERT_NE(end, nullptr) << price;
    ASSERT_EQ(std::string(written, end), expected) << width;
  }
  for (double edge : {42949672.95, 42949672.96, -42949672.95, 0.0, -0.0, 0.004, -0.004, 0.996}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%8.2f", edge);
    char written[64];
    char* end = quickFixed(written, edge, 2, 8);
    ASSERT_NE(end, nullptr) << edge;
    EXPECT_EQ(std::string(written, end), expected);
  }
}

}  // namespace
}  // namespace quotecheck
