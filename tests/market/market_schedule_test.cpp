// The --market-hours format: what it accepts and how it names a fault.
#include "market/market_schedule.hpp"
#include "market/market_test_clock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quotecheck {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

const std::string kDayForms =
    "YYYY-MM-DD, or for every year MM-DD, MM-DD observed, NTH DAY MON (1st to 4th, or last) or "
    "easter, then +N or -N days";
const std::string kReasonFault =
    "a reason starts with a letter and holds no '|' (64 bytes at most)";

// Every line of the default, held here apart from its text: a session or a
// rule changed there (the Thursday session ending at 17:01) fails here.
TEST(MarketSchedule, TheDefaultCalendarIsTheDocumentedText) {
  const MarketSchedule year = defaultMarketSchedule();
  EXPECT_EQ(year.zone, "America/New_York");
  EXPECT_EQ(year.zoneFallback, "EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(marketScheduleText(year),
            "market hours: the default XAUUSD calendar (America/New_York)");
  // Sunday 18:00 to Monday 17:00, ... Thursday 18:00 to Friday 17:00.
  ASSERT_EQ(year.sessions.size(), 5u);
  for (std::size_t day = 0; day < 5; ++day) {
    SCOPED_TRACE(day);
    EXPECT_EQ(year.sessions[day].start, hours(24 * day + 18));
    EXPECT_EQ(year.sessions[day].end, hours(24 * (day + 1) + 17));
  }
  using K = DayChangeKind;
  const struct {
    DayChangeKind kind;
    DayRule day;
    std::chrono::seconds at;
    const char* reason;
  } lines[] = {
      {K::holiday, test::everyYearRule(1, 1, true), {}, "New Year's Day"},
      {K::holiday, test::easterRule(-2), {}, "Good Friday"},
      {K::holiday, test::everyYearRule(12, 25, true), {}, "Christmas Day"},
      {K::halt, test::nthWeekdayRule(3, 1, 1, 0), hours(14) + minutes(30),
       "Martin Luther King Jr. Day"},
      {K::halt, test::nthWeekdayRule(3, 1, 2, 0), hours(14) + minutes(30), "Presidents' Day"},
      {K::halt, test::nthWeekdayRule(-1, 1, 5, 0), hours(14) + minutes(30), "Memorial Day"},
      {K::halt, test::everyYearRule(6, 19, true), hours(14) + minutes(30), "Juneteenth"},
      {K::halt, test::everyYearRule(7, 4, true), hours(14) + minutes(30), "Independence Day"},
      {K::halt, test::nthWeekdayRule(1, 1, 9, 0), hours(14) + minutes(30), "Labor Day"},
      {K::halt, test::nthWeekdayRule(4, 4, 11, 0), hours(14) + minutes(30), "Thanksgiving Day"},
      {K::halt, test::nthWeekdayRule(4, 4, 11, 1), hours(13) + minutes(45),
       "day after Thanksgiving"},
      {K::halt, test::everyYearRule(12, 24, false), hours(13) + minutes(45), "Christmas Eve"},
  };
  ASSERT_EQ(year.days.size(), std::size(lines));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    const DayChange& got = year.days[i];
    SCOPED_TRACE(lines[i].reason);
    EXPECT_EQ(got.kind, lines[i].kind);
    EXPECT_EQ(got.day.kind, lines[i].day.kind);
    EXPECT_EQ(got.day.observed, lines[i].day.observed);
    EXPECT_EQ(got.day.offsetDays, lines[i].day.offsetDays);
    if (got.day.kind == DayRuleKind::everyYear) {
      EXPECT_EQ(got.day.month, lines[i].day.month);
      EXPECT_EQ(got.day.day, lines[i].day.day);
    }
    if (got.day.kind == DayRuleKind::nthWeekday) {
      EXPECT_EQ(got.day.nth, lines[i].day.nth);
      EXPECT_EQ(got.day.weekday, lines[i].day.weekday);
      EXPECT_EQ(got.day.month, lines[i].day.month);
    }
    EXPECT_EQ(got.at, lines[i].at);
    EXPECT_EQ(got.reason, lines[i].reason);
  }
}

TEST(MarketSchedule, ASessionOverTheWeekEndWraps) {
  const MarketScheduleParse parse = parseMarketSchedule(
      "zone UTC   # trailing comment\n\n\topen  Fri 22:00 Mon 01:30\r\nclosed 2027-02-29x\n");
  EXPECT_EQ(parse.error, "line 4: closed needs a day: " + kDayForms);
  const MarketScheduleParse ok = parseMarketSchedule(
      "zone UTC\nopen Fri 22:00 Mon 01:30\nopen Mon 00:00 Mon 24:00\n"
      "closed 02-29\nclosed 2028-02-29\n");
  ASSERT_EQ(ok.error, "");
  EXPECT_EQ(ok.schedule.sessions[0].start, hours(5 * 24 + 22));
  EXPECT_EQ(ok.schedule.sessions[0].end, hours(8 * 24 + 1) + minutes(30));
  EXPECT_EQ(ok.schedule.sessions[1].end, hours(48));
  EXPECT_EQ(ok.schedule.days[1].day.year, 2028);
}

TEST(MarketSchedule, BadFilesNameTheLineAndTheFault) {
  const std::string needsDay = "line 3: closed needs a day: " + kDayForms;
  const struct {
    const char* text;
    std::string error;
  } cases[] = {
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclose 12-25\n",
       "line 3: a line starts with zone, open, closed, holiday, halt or regular"},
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
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed 02-30\n", needsDay},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed 2026-02-29\n", needsDay},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed 12-25 12-26\n", "line 3: " + kReasonFault},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed 5th Mon Jan\n", needsDay},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed 3rd Mon January\n", needsDay},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed last Monday May\n", needsDay},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed Easter\n", needsDay},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed easter -100\n", needsDay},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed easter +x\n", needsDay},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nclosed\n", needsDay},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nholiday 2026-04-03 -1\n", "line 3: " + kReasonFault},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nholiday 12-25 observed 12:00\n",
       "line 3: " + kReasonFault},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nholiday 12-25 Xmas | pagers off\n",
       "line 3: " + kReasonFault},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nholiday 12-25 \x01Xmas\n", "line 3: " + kReasonFault},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nholiday 12-25 Xmas\x7f\n", "line 3: " + kReasonFault},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nholiday 12-25 \xff\n", "line 3: " + kReasonFault},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nholiday 12-25 "
       "A reason far longer than any holiday's name would ever need to be\n",
       "line 3: " + kReasonFault},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nhalt 3rd Mon Jan\n",
       "line 3: halt needs a day, then HH:MM (00:00 to 24:00)"},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nhalt 3rd Mon Jan 24:30 MLK\n",
       "line 3: halt needs a day, then HH:MM (00:00 to 24:00)"},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nhalt Jan 14:30\n",
       "line 3: halt needs a day: " + kDayForms},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nregular 12-25\n",
       "line 3: regular needs one date: YYYY-MM-DD"},
      {"zone UTC\nopen Mon 08:00 Fri 17:00\nregular easter -2\n",
       "line 3: regular needs one date: YYYY-MM-DD"},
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

TEST(MarketSchedule, TheTradingYearsLines) {
  const MarketScheduleParse parse = parseMarketSchedule(
      "zone America/New_York\n"
      "open Sun 18:00 Fri 17:00\n"
      "closed 12-25\n"
      "closed 2026-12-31 year end\n"
      "holiday 07-04 observed Independence Day # with a comment\n"
      "holiday easter -2 Good Friday\n"
      "holiday last Mon May +1 Ein Feiertag, überall\n"
      "halt 4th Thu Nov 14:30 Thanksgiving\n"
      "halt 2026-04-03 10:15\n"
      "regular 2027-03-26 jobs report\n");
  ASSERT_EQ(parse.error, "");
  const std::vector<DayChange>& days = parse.schedule.days;
  ASSERT_EQ(days.size(), 8u);
  EXPECT_EQ(days[0].kind, DayChangeKind::closed);
  EXPECT_EQ(days[0].day.kind, DayRuleKind::everyYear);
  EXPECT_EQ(days[0].reason, "holiday");  // a line without a name
  EXPECT_EQ(days[1].day.kind, DayRuleKind::date);
  EXPECT_EQ(days[1].day.year, 2026);
  EXPECT_EQ(days[1].reason, "year end");
  EXPECT_EQ(days[2].kind, DayChangeKind::holiday);
  EXPECT_TRUE(days[2].day.observed);
  EXPECT_EQ(days[2].reason, "Independence Day");
  EXPECT_EQ(days[3].day.kind, DayRuleKind::easter);
  EXPECT_EQ(days[3].day.offsetDays, -2);
  EXPECT_EQ(days[4].day.kind, DayRuleKind::nthWeekday);
  EXPECT_EQ(days[4].day.nth, -1);
  EXPECT_EQ(days[4].day.weekday, 1u);
  EXPECT_EQ(days[4].day.month, 5u);
  EXPECT_EQ(days[4].day.offsetDays, 1);
  EXPECT_EQ(days[4].reason, "Ein Feiertag, überall");
  EXPECT_EQ(days[5].kind, DayChangeKind::halt);
  EXPECT_EQ(days[5].day.nth, 4);
  EXPECT_EQ(days[5].day.weekday, 4u);
  EXPECT_EQ(days[5].at, hours(14) + minutes(30));
  EXPECT_EQ(days[6].at, hours(10) + minutes(15));
  EXPECT_EQ(days[6].reason, "halt");
  EXPECT_EQ(days[7].kind, DayChangeKind::regular);
  EXPECT_EQ(days[7].day.kind, DayRuleKind::date);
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
