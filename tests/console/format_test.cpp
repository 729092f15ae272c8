#include "console/format.hpp"

#include <gtest/gtest.h>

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

TEST(Format, VPrintsAnErrorsMessage) {
  boost::system::error_code ec = boost::asio::error::connection_refused;
  EXPECT_EQ(formatText("failed: %v", ec), "failed: " + ec.message());
}

TEST(Format, NumbersRoundExactlyAsPrintf) {
  const double values[] = {0.125, 0.375, 2.675, 1.005, -0.35, 2650.445, 1e-7, 123456789.995};
  for (double value : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%8.2f", value);
    EXPECT_EQ(formatText("%8.2f", value), expected) << value;
  }
}

}  // namespace
}  // namespace quotecheck
