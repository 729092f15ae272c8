/*
 * Checks parseNagiosRange and rangeAlerts against a table of range texts, each with sample values
 * and whether they alert, and checks that malformed texts are refused with one fixed message that
 * quotes them.
 */
#include "plugin/nagios_range.hpp"

#include <gtest/gtest.h>

namespace quotecheck {
namespace {

struct RangeCase {
  const char* text;
  std::vector<std::pair<double, bool>> alerts;  // value, whether it alerts
};

// Per the cases, a bare number means 0 to it, "~" is minus infinity, an empty end is unbounded,
// bounds are inclusive, and "@" makes values inside alert: "10:20" passes 10 and 20 but alerts at
// 21.
TEST(NagiosRange, AlertsFollowTheMonitoringPluginsSyntax) {
  const RangeCase cases[] = {
      {"10", {{-1, true}, {0, false}, {10, false}, {10.5, true}}},
      {"10:", {{9.99, true}, {10, false}, {1e9, false}}},
      {"~:10", {{-1e9, false}, {10, false}, {11, true}}},
      {"10:20", {{9, true}, {10, false}, {20, false}, {21, true}}},
      {"@10:20", {{9, false}, {10, true}, {15, true}, {20, true}, {21, false}}},
      {"1:", {{0, true}, {1, false}, {27, false}}},
      {"@~:0", {{-5, true}, {0, true}, {0.1, false}}},
      {":5", {{-1, true}, {0, false}, {5, false}, {6, true}}},
      {"-5:-1", {{-6, true}, {-3, false}, {0, true}}},
      {"2.5:7.5", {{2.4, true}, {2.5, false}, {7.6, true}}},
      {"10:10", {{10, false}, {9, true}, {11, true}}},
      {"~:", {{-1e9, false}, {0, false}, {1e9, false}}},
  };
  for (const auto& c : cases) {
    RangeParse parsed = parseNagiosRange(c.text);
    ASSERT_EQ(parsed.error, "") << c.text;
    // The parsed range keeps its text exactly as given.
    EXPECT_EQ(parsed.range.text, c.text);
    for (auto [value, alerts] : c.alerts)
      EXPECT_EQ(rangeAlerts(parsed.range, value), alerts) << c.text << " with " << value;
  }
}

TEST(NagiosRange, MalformedRangesAreRefused) {
  for (const char* text : {"", "@", ":", "abc", "10:5", "1:2:3", "~", "10x", "@@1:2", "1 :2", "+5",
                           "nan", "inf:", "0x10", "10:~"}) {
    RangeParse parsed = parseNagiosRange(text);
    // The message quotes the input even when it is empty.
    EXPECT_EQ(parsed.error, "invalid range '" + std::string(text) + "'") << text;
  }
}

}  // namespace
}  // namespace quotecheck
