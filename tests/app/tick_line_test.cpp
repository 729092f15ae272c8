#include "app/tick_line.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace quotecheck {
namespace {

std::string printed(const char* format, auto... values) {
  char buffer[512];
  int n = std::snprintf(buffer, sizeof buffer, format, values...);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The line built apart from the code under test: C's snprintf for the
// numbers, the marker by the reader's rules, the provider padded to ten code
// points.
std::string reference(const TickLine& line) {
  std::string marker;
  if (line.bidChange) {
    double change = *line.bidChange;
    if (change > 0.0)
      marker = "↑ +" + printed("%.2f", change);
    else if (change < 0.0)
      marker = "↓ " + printed("%.2f", change);
    else
      marker = "=";
  }
  std::string lp(line.lp);
  std::size_t codePoints = 0;
  for (unsigned char c : lp) codePoints += (c & 0xC0) != 0x80;
  if (codePoints < 10) lp.append(10 - codePoints, ' ');
  return printed("✅ [%3lld] XAUUSD: Bid=%8.2f Ask=%8.2f Spread=%5.2f ",
                 static_cast<long long>(line.count), line.bid, line.ask, line.spread) +
         marker + " | LP=" + lp + " | " + std::string(line.clock);
}

std::string viaTickLine(const TickLine& line) {
  std::string out = "kept:";
  appendTickLine(out, line);
  EXPECT_EQ(out.substr(0, 5), "kept:");  // appends, never replaces
  return out.substr(5);
}

TEST(TickLine, ReadsAsTheReaderPrintsIt) {
  TickLine line{2, 2650.95, 2651.45, 0.5, 0.5, "LMAX", "09:30:01"};
  EXPECT_EQ(viaTickLine(line),
            "✅ [  2] XAUUSD: Bid= 2650.95 Ask= 2651.45 Spread= 0.50 ↑ +0.50 | LP=LMAX       | "
            "09:30:01");
  line.bidChange.reset();
  EXPECT_EQ(viaTickLine(line),
            "✅ [  2] XAUUSD: Bid= 2650.95 Ask= 2651.45 Spread= 0.50  | LP=LMAX       | 09:30:01");
}

TEST(TickLine, MarkersFollowTheChange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::optional<double> change;
    std::string marker;
  } cases[] = {
      {std::nullopt, ""}, {0.5, "↑ +0.50"},    {0.001, "↑ +0.00"},
      {-0.35, "↓ -0.35"}, {-0.001, "↓ -0.00"}, {0.0, "="},
      {-0.0, "="},        {nan, "="},          {1e13, "↑ +10000000000000.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(changeMarker(c.change), c.marker);
    TickLine line{7, 1, 1, 0, c.change, "B", "00:00:00"};
    EXPECT_EQ(viaTickLine(line), reference(line));
  }
}

// Every kind of value the quick way treats on its own, and those it hands
// to the general formatter, give the bytes printf gives.
TEST(TickLine, EqualsPrintfForAnyValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The lines only view their texts, so the long ones live out here.
  const std::string name64(64, 'p'), name65(65, 'p'), name300(300, 'q'), clock40(40, 'c');
  std::vector<TickLine> lines = {
      {1, 2650.45, 2650.95, 0.5, std::nullopt, "LMAX", "04:00:00"},
      {999, 0, 0, 0, 0.0, "", "--:--:--"},
      {1000, -0.0, -2650.454, -0.004, -0.004, "Zörv", "23:59:59"},
      {2000000, 99999.995, 0.125, 12345.675, 0.005, "VeryLongProviderName", "12:00:00"},
      {-5, 1e12, 1e300, 999999999999.99, 1e-300, "B", "00:00:01"},
      {std::numeric_limits<std::int64_t>::max(), nan, inf, -inf, inf, "ÉÉÉÉÉÉÉÉÉÉÉÉ", "x"},
      {3, 2650.45, 2650.95, 0.5, 0.5, name64, "04:00:00"},
      {3, 2650.45, 2650.95, 0.5, 0.5, name65, "04:00:00"},
      {3, 2650.45, 2650.95, 0.5, 0.5, name300, clock40},
      {3, 2650.45, 2650.95, 0.5, 0.5, "\xE2\x84\xAA\xC5\xBF", "04:00:00"},
  };
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 100000; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    double bid = static_cast<double>(state % 1000000000) / 1000.0;
    double ask = bid + static_cast<double>(state % 997) / 100.0;
    double change = static_cast<double>(static_cast<std::int64_t>(state % 2001) - 1000) / 200.0;
    lines.push_back({i, bid, ask, ask - bid, i % 3 ? std::optional(change) : std::nullopt,
                     i % 2 ? "LMAX" : "Zörv", "09:30:01"});
  }
  for (const TickLine& line : lines) ASSERT_EQ(viaTickLine(line), reference(line));
}

}  // namespace
}  // namespace quotecheck
