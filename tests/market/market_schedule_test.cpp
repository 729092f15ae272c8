// The --market-hours format: what it accepts and how it names a fault.
#include "market/market_schedule.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quotecheck {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

TEST(MarketSchedule, TheDefaultWeekIsTheDocumentedText) {
  const MarketSchedule week = defaultMarketSchedule();
  EXPECT_EQ(week.zone, "America/New_York");
  ASSERT_EQ(week.sessions.size(), 5u);
  // Sunday 18:00 to Monday 17:00.
  EXPECT_EQ(week.sessions[0].start, hours(18));
  EXPECT_EQ(week.sessions[0].end, hours(24 + 17));
  ASSERT_EQ(week.closed.size(), 2u);
  EXPECT_EQ(week.closed[0].month, 12u);
  EXPECT_EQ(week.closed[0].day, 25u);
  EXPECT_FALSE(week.closed[0].year);
  EXPECT_EQ(marketScheduleText(week), "market hours: the default XAUUSD week (America/New_York)");
}

TEST(MarketSchedule, ASessionOverTheWeekEndWraps) {
  const MarketScheduleParse parse = parseMarketSchedule(
      "zone UTC   # trailing comment\n\n\topen  Fri 22:00 Mon 01:30\r\nclosed 2027-02-29x\n");
  EXPECT_EQ(parse.error, "line 4: closed needs a date: YYYY-MM-DD, or MM-DD for every year");
  const MarketScheduleParse ok = parseMarketSchedule(
      "zone UTC\nopen Fri 22:00 Mon 01:30\nopen Mon 00:00 Mon 24:00\n"
      "closed 02-29\nclosed 2028-02-29\n");
  ASSERT_EQ(ok.error, "");
  EXPECT_EQ(ok.schedule.sessions[0].start, hours(5 * 24 + 22));
  EXPECT_EQ(ok.schedule.sessions[0].end, hours(8 * 24 + 1) + minutes(30));
  EXPECT_EQ(ok.schedule.sessions[1].end, hours(48));
  EXPECT_EQ(ok.schedule.closed[1].year, 2028);
}

TEST(MarketSchedule, BadFilesNameTheLineAndTheFault) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclose 12-25\n",
       "line 3: a line starts with zone, open or closed"},
      {"zone UTC\nopen Monday 08:00 Fri 17:00\n",
       "line 2: open needs DAY HH:MM DAY HH:MM (DAY: Sun to Sat, 00:00 to 24:00)"},
      {"zone UTC\nopen Mon 24:01 Fri 17:00\n",
       "line 2: open needs DAY HH:MM DAY HH:MM (DAY: Sun to Sat, 00:00 to 24:00)"},
      {"zone UTC\nopen Mon 8:00 Fri 17:00\n",
       "line 2: open needs DAY HH:MM DAY HH:MM (DAY: Sun to Sat, 00:00 to 24:00)"},
      {"zone UTC\nopen Mon 25:00 Fri 17:00\n",
       "line 2: open needs DAY HH:MM DAY HH:MM (DAY: Sun to Sat, 00:00 to 24:00)"},
      {"zone UTC\nopen Mon 08:60 Fri 17:00\n",
       "line 2: open needs DAY HH:MM DAY HH:MM (DAY: Sun to Sat, 00:00 to 24:00)"},
      {"zone UTC\nopen Mon 08:00 Fri\n",
       "line 2: open needs DAY HH:MM DAY HH:MM (DAY: Sun to Sat, 00:00 to 24:00)"},
      {"zone UTC\nopen Mon 08:00 Mon 08:00\n",
       "line 2: a session that ends where it starts (for a market that never closes: always)"},
      {"zone UTC\nopen Sun 00:00 Sat 24:00\n",
       "line 2: a session that ends where it starts (for a market that never closes: always)"},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed 02-30\n",
       "line 3: closed needs a date: YYYY-MM-DD, or MM-DD for every year"},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed 2026-02-29\n",
       "line 3: closed needs a date: YYYY-MM-DD, or MM-DD for every year"},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed 12-25 12-26\n",
       "line 3: closed needs a date: YYYY-MM-DD, or MM-DD for every year"},
      {"zone ../../etc/passwd\n", "line 1: zone needs a zone database name, such as Europe/London"},
      {"zone America/New York\n", "line 1: zone needs one name, such as America/New_York or UTC"},
      {"zone UTC\nzone UTC\n", "line 2: a second zone line (a schedule has one zone)"},
      {"open Mon 08:00 Fri 17:00\n", "no zone line"},
      {"# nothing\nzone UTC\n", "no open line (for a market that never closes: always)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseMarketSchedule(c.text).error, c.error);
  }
}

TEST(MarketSchedule, AFileOrAlways) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "market_hours";
  std::filesystem::create_directories(dir);
  const std::string good = (dir / "good.txt").string();
  const std::string bad = (dir / "bad.txt").string();
  std::ofstream(good) << "zone Europe/London\nopen Mon 08:00 Fri 16:30\n";
  std::ofstream(bad) << "zone Europe/London\n\nopen Mon 08:00 Fry 16:30\n";
  const MarketScheduleParse fromGood = marketScheduleFrom(good);
  EXPECT_EQ(fromGood.error, "");
  EXPECT_EQ(marketScheduleText(fromGood.schedule), "market hours: " + good + " (Europe/London)");
  EXPECT_EQ(marketScheduleFrom(bad).error,
            bad + ": line 3: open needs DAY HH:MM DAY HH:MM (DAY: Sun to Sat, 00:00 to 24:00)");
  EXPECT_EQ(marketScheduleFrom((dir / "none.txt").string()).error,
            (dir / "none.txt").string() + ": cannot be read (No such file or directory)");
  EXPECT_TRUE(marketScheduleFrom("always").schedule.always);
}

}  // namespace
}  // namespace quotecheck
