// The quote judge as the exporter runs it, and the quote SLO's seconds, on an
// injected clock: every moment is an argument, so each second is accounted
// for exactly.
#include "exporter/quote_quality.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quotecheck {
namespace {

double utc(int y, unsigned m, unsigned d, int hh, int mm, int ss = 0) {
  const auto day = std::chrono::sys_days{std::chrono::year{y} / m / d};
  return static_cast<double>((std::chrono::sys_seconds(day) + std::chrono::hours(hh) +
                              std::chrono::minutes(mm) + std::chrono::seconds(ss))
                                 .time_since_epoch()
                                 .count());
}

MarketClock clockFrom(std::string_view text) {
  MarketScheduleParse parse = parseMarketSchedule(text);
  EXPECT_EQ(parse.error, "");
  return *loadMarketClock(parse.schedule).clock;
}

MarketClock alwaysOpen() {
  return *loadMarketClock(marketScheduleFrom("always").schedule).clock;
}

// The exporter's judge and seconds, fed ticks at chosen moments.
struct Judged {
  QuoteQuality quality;
  explicit Judged(double start, MarketClock market = alwaysOpen(),
                  const QuoteJudgeSettings& settings = {}) {
    startQuoteQuality(quality, settings, std::move(market), kDefaultMarketOpenGrace, start);
  }
  void tick(double at, double bid, double ask, std::string lp = "LP") {
    MarketTick t;
    t.Symbol = "XAUUSD";
    t.Bid = bid;
    t.Ask = ask;
    t.Spread = ask - bid;
    t.LP = std::move(lp);
    t.Timestamp = static_cast<std::int64_t>(std::floor(at));
    judgeGoldTick(quality, t, at);
  }
  // A moving price: a tick a second from `from` to before `to`, bid and ask
  // a cent apart from the tick before, around `level`.
  void ticks(double from, double to, double level = 2650) {
    for (double at = from; at < to; at += 1) {
      const double bid = level + (static_cast<long>(at) % 2 == 0 ? 0 : 0.10);
      tick(at, bid, bid + 0.50);
    }
  }
  QuoteQualityView at(double now) { return readQuoteQuality(quality, now); }
};

constexpr double kT0 = 1'800'000'000;  // any moment: the market never closes here

TEST(QuoteSeconds, AMovingPriceIsGoodFromItsFirstTickAndFiveSecondsPastItsLast) {
  Judged j(kT0);
  EXPECT_EQ(j.at(kT0).marketOpenSeconds, 0);
  j.ticks(kT0 + 10, kT0 + 110);  // the last at +109
  const QuoteQualityView v = j.at(kT0 + 200);
  EXPECT_DOUBLE_EQ(*v.marketOpenSeconds, 200);
  EXPECT_DOUBLE_EQ(*v.goodQuoteSeconds, 109 + 5 - 10);
  // Read again later, nothing more is good: the quote is too old.
  EXPECT_DOUBLE_EQ(*j.at(kT0 + 300).goodQuoteSeconds, 104);
  EXPECT_DOUBLE_EQ(*j.at(kT0 + 300).marketOpenSeconds, 300);
}

// A quote older than 5 s (by its receipt) stops counting at 5 s exactly; a
// gap of 5 s or less loses nothing.
TEST(QuoteSeconds, AGapLosesWhatLiesBeyondFiveSeconds) {
  Judged j(kT0);
  j.tick(kT0, 2650, 2650.5);
  j.tick(kT0 + 5, 2650.1, 2650.6);   // a gap of exactly 5 s
  j.tick(kT0 + 12, 2650.2, 2650.7);  // 7 s: 2 s without a good quote
  EXPECT_DOUBLE_EQ(*j.at(kT0 + 12).goodQuoteSeconds, 10);
  EXPECT_DOUBLE_EQ(*j.at(kT0 + 20).goodQuoteSeconds, 15);
}

// Crossed, non-positive and not-a-number quotes are no good quotes until the
// next sound tick; a frozen price is none from the tick that finds it frozen.
TEST(QuoteSeconds, BrokenAndFrozenQuotesAreNotGood) {
  Judged j(kT0);
  j.tick(kT0, 2650, 2650.5);
  j.tick(kT0 + 1, 2650.6, 2650.1);  // crossed
  j.tick(kT0 + 3, 2650.1, 2650.6);
  j.tick(kT0 + 4, 0, 2650.6);  // non-positive
  j.tick(kT0 + 5, 2650.2, 2650.7);
  j.tick(kT0 + 6, NAN, 2650.7);
  j.tick(kT0 + 7, 2650.3, 2650.8);
  EXPECT_DOUBLE_EQ(*j.at(kT0 + 8).goodQuoteSeconds, 8 - 2 - 1 - 1);

  QuoteJudgeSettings settings;
  settings.frozenAfterSeconds = 10;
  Judged frozen(kT0, alwaysOpen(), settings);
  for (int s = 0; s <= 30; ++s) frozen.tick(kT0 + s, 2650, 2650.5, s % 2 ? "A" : "B");
  // Frozen from the tick 10 s after the price last changed (the first tick).
  EXPECT_DOUBLE_EQ(*frozen.at(kT0 + 30).goodQuoteSeconds, 10);
  EXPECT_EQ(frozen.at(kT0 + 30).judge.unchangedSeconds, 30);
}

// A jump's seconds wait for its verdict: dropped for an outlier, counted for
// a level shift (no fault).
TEST(QuoteSeconds, AJumpsSecondsCountOnceItIsJudged) {
  Judged outlier(kT0);
  outlier.ticks(kT0, kT0 + 100);
  outlier.tick(kT0 + 100, 2915, 2915.5);  // 10% high
  EXPECT_TRUE(outlier.at(kT0 + 102).judge.jumpPending);
  EXPECT_DOUBLE_EQ(*outlier.at(kT0 + 102).goodQuoteSeconds, 100);
  outlier.tick(kT0 + 103, 2650.1, 2650.6);  // back
  QuoteQualityView v = outlier.at(kT0 + 104);
  EXPECT_EQ(v.judge.outliers, 1u);
  EXPECT_DOUBLE_EQ(*v.goodQuoteSeconds, 101);  // the 3 s of the outlier are lost

  Judged shift(kT0);
  shift.ticks(kT0, kT0 + 100);
  shift.ticks(kT0 + 100, kT0 + 130, 2666);  // +0.6%, and it stays
  v = shift.at(kT0 + 130);
  EXPECT_EQ(v.judge.levelShifts, 1u);
  EXPECT_FALSE(v.judge.jumpPending);
  EXPECT_DOUBLE_EQ(*v.goodQuoteSeconds, 130);
  // While it waited, its seconds were held back.
  Judged waiting(kT0);
  waiting.ticks(kT0, kT0 + 100);
  waiting.ticks(kT0 + 100, kT0 + 110, 2666);
  EXPECT_TRUE(waiting.at(kT0 + 110).judge.jumpPending);
  EXPECT_DOUBLE_EQ(*waiting.at(kT0 + 110).goodQuoteSeconds, 100);
}

// The default XAUUSD week: Friday 17:00 New York (22:00 UTC in January) to
// Sunday 18:00 (23:00 UTC), and the 300 s grace after the open. Ticks every
// second all weekend long change nothing while the market is closed.
TEST(QuoteSeconds, AClosedWeekendAddsNothingToEither) {
  const double friday = utc(2026, 1, 16, 21, 0);
  Judged j(friday, *loadMarketClock(defaultMarketSchedule()).clock);
  const double monday = utc(2026, 1, 19, 0, 0);
  // Read every ten minutes as scrapes would, ticks in between.
  for (double at = friday; at < monday; at += 600) {
    j.ticks(at, at + 600);
    j.at(at + 600);
  }
  const QuoteQualityView v = j.at(monday);
  const double expected = 3600 + (3600 - 5 * 60);  // Friday's last hour, Sunday's after the grace
  EXPECT_DOUBLE_EQ(*v.marketOpenSeconds, expected);
  EXPECT_DOUBLE_EQ(*v.goodQuoteSeconds, expected);
  // And with no tick or scrape between: the same, in one step.
  Judged quiet(friday, *loadMarketClock(defaultMarketSchedule()).clock);
  EXPECT_DOUBLE_EQ(*quiet.at(monday).marketOpenSeconds, expected);
  EXPECT_DOUBLE_EQ(*quiet.at(monday).goodQuoteSeconds, 0);
}

// The daily pause, and a schedule's own zone: each state change at its
// second, whatever the moments the account is brought up at.
TEST(QuoteSeconds, TheOpenSecondsFollowTheScheduleToTheSecond) {
  const MarketClock clock = clockFrom("zone UTC\nopen Mon 09:00 Mon 17:00\n");
  const double nine = utc(2026, 1, 19, 9, 0);  // a Monday
  Judged j(nine - 100.25, clock);
  // Reads at odd moments, across the open, the grace and the close.
  for (double at = nine - 100; at < nine + 9 * 3600; at += 997.5) j.at(at);
  EXPECT_DOUBLE_EQ(*j.at(nine + 9 * 3600).marketOpenSeconds, 8 * 3600 - 300);
}

// A wall clock stepped back counts nothing twice, and nothing until it has
// passed the moment already reached.
TEST(QuoteSeconds, AClockSteppedBackCountsNothingTwice) {
  Judged j(kT0);
  j.ticks(kT0, kT0 + 60);
  EXPECT_DOUBLE_EQ(*j.at(kT0 + 60).marketOpenSeconds, 60);
  j.ticks(kT0 + 30, kT0 + 61);  // the clock went back 30 s
  EXPECT_DOUBLE_EQ(*j.at(kT0 + 45).marketOpenSeconds, 60);
  QuoteQualityView v = j.at(kT0 + 61);
  EXPECT_DOUBLE_EQ(*v.marketOpenSeconds, 61);
  EXPECT_DOUBLE_EQ(*v.goodQuoteSeconds, 61);
}

TEST(QuoteSeconds, NoneWithoutAMarketSchedule) {
  QuoteQuality quality;
  startQuoteQuality(quality, {}, std::nullopt, kDefaultMarketOpenGrace, kT0);
  const QuoteQualityView v = readQuoteQuality(quality, kT0 + 10);
  EXPECT_FALSE(v.marketOpenSeconds);
  EXPECT_FALSE(v.goodQuoteSeconds);
}

}  // namespace
}  // namespace quotecheck
