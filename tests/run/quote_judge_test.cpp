// The quote judge on tables of tick sequences: each fault it reports, each
// healthy event it must pass (a level shift that stays, a quiet spell, a
// short widening, a move after a quiet spell) and the edges (a MAD of zero,
// faults that last for hours, a window not yet full, every threshold's
// boundary). Receipt times are made up: the judge reads no clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "run/quote_judge.hpp"
#include "support/finding_counts.hpp"
#define QUOTECHECK_DEFINE_ALLOCATION_COUNTER
#include "support/allocation_count.hpp"

namespace quotecheck {
namespace {

using Totals = FindingCounts;

// A feed as the judge sees it: quotes on a grid of quarter dollars with a
// half-dollar spread, so that every mid, spread and ratio is exact; four
// ticks a second unless told otherwise, from four providers by turns; a
// random walk of the mid that moves on every tick.
struct Feed {
  explicit Feed(QuoteJudgeSettings settings = {}) : judge(settings) {}

  QuoteFindings quote(double bid, double ask, double after = 0.25) {
    static const std::string_view providers[] = {"Zorv2", "Kestrel", "Bluewater", "Harbor"};
    now += after;
    stamp = static_cast<std::int64_t>(now);
    return send({bid, ask, providers[sent % 4], stamp, now});
  }
  QuoteFindings send(const QuoteSample& sample) {
    last = sample;
    ++sent;
    QuoteFindings f = judgeQuote(judge, sample);
    countFindings(totals, f);
    return f;
  }
  QuoteFindings mid(double m, double spread = 0.5, double after = 0.25) {
    return quote(m - spread / 2, m + spread / 2, after);
  }
  // `ticks` ticks of the walk, `every` seconds apart.
  void walk(int ticks, double every = 0.25, double spread = 0.5) {
    static const double steps[] = {-0.5, -0.25, 0.25, 0.5};
    for (int i = 0; i < ticks; ++i) {
      level += steps[random() % 4];
      mid(level, spread, every);
    }
  }
  void hold(int ticks, double every = 0.25) {
    for (int i = 0; i < ticks; ++i) quote(last.bid, last.ask, every);
  }

  QuoteJudge judge;
  std::mt19937 random{7};
  double level = 2650;
  double now = 1'800'000'000;
  std::int64_t stamp = 0;
  QuoteSample last;
  std::uint64_t sent = 0;
  Totals totals;
};

struct Episode {
  const char* name;
  std::function<void(Feed&)> play;  // after ten minutes of the walk
  Totals expected;                  // over the episode and two minutes of walk after it
};

const Episode kEpisodes[] = {
    // Healthy: none of these is a fault.
    {"nothing but the walk", [](Feed&) {}, {}},
    {"a quiet spell of 25 s: unchanged price, ticks still coming, then a move",
     [](Feed& f) { f.hold(100); },
     {}},
    {"a pause of 8 s without ticks", [](Feed& f) { f.walk(1, 8); }, {}},
    {"a quiet spell of 30 s at one tick a second, then a move", [](Feed& f) { f.hold(30, 1); }, {}},
    {"the spread three times wider for 10 s", [](Feed& f) { f.walk(40, 0.25, 1.5); }, {}},
    {"a jump of +0.6% that stays",
     [](Feed& f) { f.level = std::round(f.level * 1.006 * 4) / 4; },
     {.suspects = 1, .levelShifts = 1}},
    {"a jump of -0.6% that stays, then one tick 10% off and back",
     [](Feed& f) {
       f.level = std::round(f.level * 0.994 * 4) / 4;
       f.walk(60);
       f.mid(f.level * 1.1);
     },
     {.suspects = 2, .outliers = 1, .levelShifts = 1}},
    {"a climb of 5.25 a tick for 20 ticks, as on news: each tick near the one before",
     [](Feed& f) {
       for (int i = 0; i < 20; ++i) f.mid(f.level += 5.25);
     },
     {}},
    {"a move of 3 dollars in one tick (12 quarter steps): within 10 spreads",
     [](Feed& f) { f.level += 3; },
     {}},
    // Faults.
    {"a frozen price held for 60 s: frozen from its 40th second",
     [](Feed& f) { f.hold(240); },
     {.frozen = 81}},
    {"a frozen price held for 30 minutes keeps being reported",
     [](Feed& f) { f.hold(7200); },
     {.frozen = 7200 - 159}},
    {"one tick 10% off, then back",
     [](Feed& f) { f.mid(f.level * 1.1); },
     {.suspects = 1, .outliers = 1}},
    {"one tick 10% low, then back",
     [](Feed& f) { f.mid(f.level * 0.9); },
     {.suspects = 1, .outliers = 1}},
    {"three ticks 10% off, then back",
     [](Feed& f) {
       for (int i = 0; i < 3; ++i) f.mid(f.level * 1.1 + i);
     },
     {.suspects = 1, .outliers = 1}},
    {"a quiet spell of 25 s, then one tick 10% off and back",
     [](Feed& f) {
       f.hold(100);
       f.mid(f.level * 1.1);
     },
     {.suspects = 1, .outliers = 1}},
    {"the spread 100 times wider for 30 minutes: every tick a blowout",
     [](Feed& f) { f.walk(7200, 0.25, 50); },
     {.blowouts = 7200}},
    {"the spread exactly 50 times the reference, then just under",
     [](Feed& f) {
       f.walk(4, 0.25, 25);
       f.walk(4, 0.25, 24.75);
     },
     {.blowouts = 4}},
    {"a crossed book for 10 s",
     [](Feed& f) {
       for (int i = 0; i < 40; ++i) f.quote(f.level + 0.25, f.level - 0.25);
     },
     {.crossed = 40}},
    {"a bid of zero, and one below",
     [](Feed& f) {
       f.quote(0, f.level);
       f.quote(-1, f.level);
     },
     {.nonPositive = 2}},
    {"stamps running backwards, a second a tick",
     [](Feed& f) {
       std::int64_t stamp = f.stamp;
       for (int i = 1; i <= 20; ++i) {
         f.now += 0.25;
         f.send({f.level - 0.25 + i * 0.25, f.level + 0.25 + i * 0.25, "Harbor", stamp - i, f.now});
       }
       f.level += 5;
       f.stamp = stamp;  // the walk's stamps follow the clock again: later ones
     },
     {.earlierStamps = 20}},
    {"an exact repeat of the tick before",
     [](Feed& f) {
       f.send({f.last.bid, f.last.ask, f.last.lp, f.last.stamp, f.now + 0.1});
     },
     {.duplicates = 1}},
    {"the same quote and stamp from another provider: no repeat",
     [](Feed& f) {
       f.send({f.last.bid, f.last.ask, "Elsewhere", f.last.stamp, f.now + 0.1});
     },
     {}},
    {"the same stamp and provider with another price: no repeat",
     [](Feed& f) {
       f.send({f.last.bid + 0.25, f.last.ask + 0.25, f.last.lp, f.last.stamp, f.now});
     },
     {}},
};

TEST(QuoteJudge, EachEpisodeShowsWhatItShouldAndNothingElse) {
  for (const Episode& e : kEpisodes) {
    Feed feed;
    feed.walk(2400);
    ASSERT_EQ(feed.totals, Totals{}) << "the walk before " << e.name;
    e.play(feed);
    feed.walk(480);
    EXPECT_EQ(feed.totals, e.expected) << e.name;
    EXPECT_FALSE(feed.judge.state.jumpPending) << e.name;
  }
}

// Two hours of the walk at four ticks a second: no fault of any kind.
TEST(QuoteJudge, AHealthyWalkStaysSilentForHours) {
  Feed feed;
  feed.walk(4 * 7200);
  EXPECT_EQ(feed.totals, Totals{});
  EXPECT_EQ(feed.judge.state.referenceSpread, 0.5);
  EXPECT_EQ(feed.judge.state.ticks, 4u * 7200);
}

// The state the metrics read: the last change, the stillness, the ratio.
TEST(QuoteJudge, StateFollowsTheLatestTick) {
  Feed feed;
  feed.walk(400);
  const QuoteJudgeState& s = feed.judge.state;
  double changed = feed.now;
  EXPECT_EQ(s.lastPriceChange, changed);
  EXPECT_EQ(s.unchangedSeconds, 0);
  feed.hold(10, 1.5);
  EXPECT_EQ(s.lastPriceChange, changed);
  EXPECT_EQ(s.unchangedSeconds, 15);
  EXPECT_EQ(s.spreadRatio, 1);
  EXPECT_EQ(s.referenceSpread, 0.5);
  feed.mid(feed.level, 1.5);
  EXPECT_EQ(s.spreadRatio, 3);
  EXPECT_EQ(s.lastPriceChange, feed.now);
  // A crossed tick has no spread ratio.
  feed.quote(feed.level + 1, feed.level);
  EXPECT_EQ(s.spreadRatio, std::nullopt);
  EXPECT_EQ(s.crossed, 1u);
}

// The first tick counts as a change; the reference exists from it.
TEST(QuoteJudge, TheFirstTickIsAChangeAndStartsTheReference) {
  Feed feed;
  QuoteFindings f = feed.mid(2650, 0.5);
  EXPECT_TRUE(f.priceChanged);
  EXPECT_EQ(f.spreadRatio, 1);
  EXPECT_EQ(feed.judge.state.lastPriceChange, feed.now);
  EXPECT_FALSE(feed.mid(2650, 0.5).priceChanged);
  EXPECT_TRUE(feed.quote(2649.75, 2650.5).priceChanged);  // the ask alone moved
}

// Before the window is full the judge weighs what it has: the walk's first
// ticks pass, a 10% tick among them does not.
TEST(QuoteJudge, JudgesBeforeTheWindowIsFull) {
  Feed feed;
  feed.mid(2650);
  feed.mid(2650.25);
  QuoteFindings spike = feed.mid(2915);
  EXPECT_TRUE(spike.jumpSuspect);
  EXPECT_TRUE(feed.judge.state.jumpPending);
  EXPECT_EQ(feed.mid(2650.5).jumpVerdict, JumpVerdict::outlier);
  feed.walk(20);
  EXPECT_EQ(feed.totals, (Totals{.suspects = 1, .outliers = 1}));
}

// A jump is more than K MADs away, not K. The window's 50 mids: 99 and 101
// by turns, 13 of each, then 24 of 100: median 100 and MAD 1, the 25th
// smallest deviation (24 are 0). The floor, 10 spreads = 5, is below it.
TEST(QuoteJudge, ASuspectIsMoreThanKMadsAway) {
  struct Case {
    double mid;
    bool suspect;
  };
  for (Case c : {Case{110, false}, Case{110.25, true}, Case{90, false}, Case{89.75, true}}) {
    Feed feed;
    for (int i = 0; i < 26; ++i) feed.mid(i % 2 ? 101 : 99);
    for (int i = 0; i < 24; ++i) feed.mid(100);
    EXPECT_EQ(feed.mid(c.mid).jumpSuspect, c.suspect) << c.mid;
  }
}

// Whether a tick opens a suspect, as the rule says it, worked out the plain
// way for any window: the median of the window, the distance (the nearer of
// the median and the last mid), the floor of K reference spreads, and half
// the window within distance/K of the median. The judge, which works out a
// median only for a tick that moves beyond the floor and counts instead of
// computing the MAD, must agree on every window: walks of every step size,
// tight clusters, level shifts.
TEST(QuoteJudge, SuspectsAreWhatThePlainRuleFindsOnAnyWindow) {
  std::mt19937_64 random(41);
  std::uniform_real_distribution<double> unit(0, 1);
  const double k = QuoteJudgeSettings{}.spikeMads;
  const double floor = 0.5;  // the reference: every spread of these feeds
  int suspects = 0, plain = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    Feed feed;
    // Each step within K spreads of the tick before, so every tick of the
    // window is taken in; a step scale of its own, and now and then a tight
    // cluster of repeats.
    const double scale = std::array{0.05, 0.25, 1.0, 2.5, 4.9}[random() % 5];
    std::vector<double> window;
    double m = 2650;
    for (int i = 0; i < 50; ++i) {
      if (unit(random) > 0.3) m += (2 * unit(random) - 1) * scale;
      feed.mid(m);
      window.push_back(m);
    }
    ASSERT_FALSE(feed.judge.state.jumpPending) << trial;
    const double candidate = m + (unit(random) > 0.5 ? 1 : -1) * (5 + unit(random) * 40);

    std::vector<double> sorted = window;
    std::sort(sorted.begin(), sorted.end());
    const double median = (sorted[24] + sorted[25]) / 2;
    const double distance = std::min(std::abs(candidate - median), std::abs(candidate - m));
    const double limit = distance / k;
    const long near = std::count_if(window.begin(), window.end(), [&](double v) {
      return v > median - limit && v < median + limit;
    });
    const bool expected = std::abs(candidate - m) > k * floor && distance > k * floor && near >= 25;
    ASSERT_EQ(feed.mid(candidate).jumpSuspect, expected)
        << "trial " << trial << ", scale " << scale << ", candidate " << candidate;
    suspects += expected;
    plain += !expected;
  }
  // Both answers, many times over.
  EXPECT_GT(suspects, 1000);
  EXPECT_GT(plain, 1000);
}

// After a quiet spell the MAD is zero and the floor decides: a move of more
// than 10 reference spreads (0.5) is a suspect, one of exactly 10 is not,
// from the tick before and from the median alike (after a tick at 104, the
// median still 100).
TEST(QuoteJudge, AfterAQuietSpellTheFloorDecides) {
  struct Case {
    std::vector<double> before;  // after 60 ticks at 100
    double mid;
    bool suspect;
  };
  const Case cases[] = {
      {{}, 105, false},  {{}, 105.25, true}, {{}, 95, false},
      {{}, 94.75, true}, {{104}, 95, false}, {{104}, 94.75, true},
  };
  for (const Case& c : cases) {
    Feed feed;
    for (int i = 0; i < 60; ++i) feed.mid(100);
    for (double m : c.before) ASSERT_FALSE(feed.mid(m).jumpSuspect);
    EXPECT_EQ(feed.mid(c.mid).jumpSuspect, c.suspect) << c.mid;
  }
}

// The verdict of a jump of 10.125 from 100.125: a tick at most half of that
// from 100.125 is back near the old level; a tick further away counts
// towards a level shift, which comes with the 25th such tick after the
// suspect, not before.
TEST(QuoteJudge, BackNearIsHalfTheJumpAndALevelShiftTakesTheConfirmationTicks) {
  auto startJump = [](Feed& feed) {
    for (int i = 0; i < 51; ++i) feed.mid(100 + 0.25 * (i % 2));
    ASSERT_TRUE(feed.mid(110.25).jumpSuspect);
  };
  {
    Feed feed;
    startJump(feed);
    EXPECT_EQ(feed.mid(105.1875).jumpVerdict, JumpVerdict::outlier);  // exactly 5.0625 away
  }
  {
    Feed feed;
    startJump(feed);
    EXPECT_EQ(feed.mid(105.25).jumpVerdict, JumpVerdict::none);  // 5.125: beyond half the jump
    EXPECT_TRUE(feed.judge.state.jumpPending);
  }
  {
    Feed feed;
    startJump(feed);
    for (int i = 1; i < 25; ++i)
      ASSERT_EQ(feed.mid(110 + 0.25 * (i % 2)).jumpVerdict, JumpVerdict::none) << i;
    EXPECT_TRUE(feed.judge.state.jumpPending);
    EXPECT_EQ(feed.mid(110).jumpVerdict, JumpVerdict::levelShift);
    EXPECT_FALSE(feed.judge.state.jumpPending);
    // The window starts over at the new level: its noise is no jump.
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(feed.mid(110 + 0.25 * (i % 3)).jumpSuspect) << i;
    EXPECT_EQ(feed.judge.state.levelShifts, 1u);
    EXPECT_EQ(feed.judge.state.outliers, 0u);
  }
}

// The reference is a median of per-minute samples: a minute of a spread
// three times wider leaves it where it was.
TEST(QuoteJudge, TheReferenceIsAMedianOfMinutes) {
  Feed feed;
  feed.walk(2400);  // ten minutes at 0.5
  for (int i = 0; i < 240; ++i) feed.mid(feed.level, 1.5);
  feed.walk(4);
  for (int i = 0; i < 240; ++i) feed.mid(feed.level, 1.5);
  feed.walk(4);
  EXPECT_EQ(feed.judge.state.referenceSpread, 0.5);
  EXPECT_EQ(windowSize(feed.judge.minuteSpreads), 13u);
}

// A blowout that stays is reported for as long as relearnMinutes: twelve
// hours of it, at a tick every 10 s, every tick reported; after that (and
// the few minutes the spreads' own median takes to reach it) the wide spread
// is the new normal.
TEST(QuoteJudge, ABlowoutThatStaysIsReportedUntilItIsRelearned) {
  Feed feed;
  feed.walk(600, 10);  // 100 minutes of normal spreads
  int reported = 0;
  const int twelveHours = 12 * 360;
  while (feed.mid(feed.level, 50, 10).spreadBlowout && reported < 2 * twelveHours) ++reported;
  EXPECT_GE(reported, twelveHours);
  EXPECT_LE(reported, twelveHours + 60);
  EXPECT_EQ(feed.judge.state.referenceSpread, 50);
}

TEST(QuoteJudge, SettingsChangeTheThresholds) {
  QuoteJudgeSettings settings;
  settings.frozenAfterSeconds = 10;
  settings.spreadRatio = 3;
  Feed feed(settings);
  feed.walk(2400);
  feed.hold(40);
  EXPECT_EQ(feed.totals.frozen, 1);  // the tick at exactly 10 s
  for (int i = 0; i < 4; ++i) feed.mid(feed.level, 1.5);
  EXPECT_EQ(feed.totals.blowouts, 4);
}

TEST(QuoteJudge, JudgesWithoutAllocating) {
  if (!QUOTECHECK_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's runtime owns the heap";
  Feed feed;
  long before = test::heapAllocations.load();
  feed.walk(30000);  // over two hours: a full day's reference is not needed to hold it
  feed.level *= 1.006;
  feed.walk(100);
  feed.mid(feed.level * 1.1);
  feed.walk(10);
  for (int i = 0; i < 1000; ++i) feed.mid(feed.level, 50);
  EXPECT_EQ(test::heapAllocations.load() - before, 0);
  EXPECT_EQ(feed.judge.state.levelShifts, 1u);
  EXPECT_EQ(feed.judge.state.outliers, 1u);
}

}  // namespace
}  // namespace quotecheck
