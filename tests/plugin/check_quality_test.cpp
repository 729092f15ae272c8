// The quote judge's findings over a window, as the check judges them: each
// threshold at its exact value and beside it, the window too short to judge a
// freeze, and nothing counted while quotes are not expected.
#include <gtest/gtest.h>

#include "plugin/check_result.hpp"
#include "plugin/parsed_check_options.hpp"

namespace quotecheck {
namespace {

// EXPECT rather than ASSERT, as the helper returns a value; on a bad argument the test goes on
// with whatever options came back.
CheckOptions optionsOf(std::vector<std::string> args) {
  OptionsParse parsed = parseCheckArguments(std::move(args));
  EXPECT_EQ(parsed.error, "");
  return parsed.options;
}

// A window of `ticks` fresh ticks that ended just now, all stages fine, and
// what the judge found over it.
RunRecord windowOf(std::int64_t ticks, const WindowQuality& quality) {
  // Every stage is marked attempted, answered and ok, so only the tick count and the quality
  // findings can move the status.
  RunRecord record;
  for (StageRecord* stage : {&record.health, &record.login, &record.connect})
    stage->attempted = stage->answered = stage->ok = true;
  record.windowEnd = WindowEnd::timer;
  // This 45 s is the length each expected summary shows as "in 45 s".
  record.windowLength = Seconds(45);
  record.windowEndedAt = std::chrono::system_clock::now();
  record.tickCount = ticks;
  record.feedMessages = ticks;
  // With no ticks there is no latest tick, which the empty-window case relies on; no LP is set,
  // hence "LP=" with nothing after it in the expected text.
  if (ticks > 0) {
    record.latestTick = MarketTick{};
    record.latestTick->Symbol = "XAUUSD";
    record.latestTick->Bid = 2650;
    record.latestTick->Ask = 2650.5;
    record.latestTick->Timestamp = std::time(nullptr);
  }
  record.quality = quality;
  // The judge's tick count is set from the same number, so the two agree.
  record.quality->judge.ticks = static_cast<std::uint64_t>(ticks);
  return record;
}

// The cases treat a price-change count of 1 as a price that never moved within the window and 2 or
// more as one that moved; a spread ratio of 1 over a reference of 0.5 keeps the spread from
// alerting.
WindowQuality stillFor(double seconds, std::uint64_t priceChanges) {
  WindowQuality q;
  q.judge.unchangedSeconds = seconds;
  q.judge.spreadRatio = 1;
  q.judge.referenceSpread = 0.5;
  q.priceChanges = priceChanges;
  return q;
}

WindowQuality spreadOf(double ratio) {
  // Five price changes and no unchanged time, so only the spread can raise a finding.
  WindowQuality q = stillFor(0, 5);
  q.judge.spreadRatio = ratio;
  return q;
}

struct QualityCase {
  const char* name;
  std::int64_t ticks;
  WindowQuality quality;
  std::vector<std::string> args;
  CheckStatus status;
  std::string opens;  // the summary's start
  // True by default, so only the last case sets it.
  bool quotesExpected = true;
};

TEST(CheckQuality, EachThresholdAtItsValueAndBesideIt) {
  // 39.9 s is just short of the default 40 s, and with the price the same over every tick no
  // freeze can be judged yet.
  const std::string still =
      "price unchanged over all 5 XAUUSD ticks (39.9 s): window too short "
      "to judge a freeze (frozen after 40 s)";
  // Exactly 40 s at a setting of 40 is already critical, and a price still for 40 s counts even
  // after moving earlier in the window. A still window gives WARNING by default, or whatever
  // --short-window asks; with ok the finding no longer leads the summary. A given frozen range
  // replaces the derived one, so 45 s under "~:60" is OK.
  const QualityCase cases[] = {
      {"frozen at exactly the setting",
       5,
       stillFor(40, 1),
       {},
       CheckStatus::critical,
       "price unchanged for 40 s (critical at or above 40); 5 XAUUSD ticks in 45 s"},
      {"frozen, having moved in the window",
       5,
       stillFor(40, 3),
       {},
       CheckStatus::critical,
       "price unchanged for 40 s (critical at or above 40); "},
      {"frozen after another setting",
       5,
       stillFor(12, 2),
       {"--frozen-after=12"},
       CheckStatus::critical,
       "price unchanged for 12 s (critical at or above 12); "},
      {"still throughout, short of the setting",
       5,
       stillFor(39.9, 1),
       {},
       CheckStatus::warning,
       still + "; 5 XAUUSD ticks in 45 s"},
      {"still throughout, two ticks",
       2,
       stillFor(0.4, 1),
       {},
       CheckStatus::warning,
       "price unchanged over all 2 XAUUSD ticks (0.4 s): window too short to judge a freeze "
       "(frozen after 40 s); "},
      {"still throughout, critical asked",
       5,
       stillFor(39.9, 1),
       {"--short-window=critical"},
       CheckStatus::critical,
       still + "; "},
      {"still throughout, unknown asked",
       5,
       stillFor(39.9, 1),
       {"--short-window=unknown"},
       CheckStatus::unknown,
       still + "; "},
      {"still throughout, ok asked",
       5,
       stillFor(39.9, 1),
       {"--short-window=ok"},
       CheckStatus::ok,
       "5 XAUUSD ticks in 45 s, latest Bid=2650.00 Ask=2650.50 LP=, 0"},
      {"still since a move in the window",
       5,
       stillFor(39.9, 2),
       {},
       CheckStatus::ok,
       "5 XAUUSD ticks in 45 s, latest "},
      {"one tick", 1, stillFor(0, 1), {}, CheckStatus::ok, "1 XAUUSD ticks in 45 s, latest "},
      {"frozen warning range",
       5,
       stillFor(20, 2),
       {"--frozen-warning=@20:"},
       CheckStatus::warning,
       "price unchanged for 20 s (warning at or above 20); "},
      {"frozen critical range replaces the default",
       5,
       stillFor(45, 2),
       {"--frozen-critical=~:60"},
       CheckStatus::ok,
       "5 XAUUSD ticks in 45 s, latest "},
      {"spread at exactly the ratio",
       5,
       spreadOf(50),
       {},
       CheckStatus::warning,
       "spread 50 times its reference (warning at or above 50); "},
      {"spread just below the ratio",
       5,
       spreadOf(49.99),
       {},
       CheckStatus::ok,
       "5 XAUUSD ticks in 45 s, latest "},
      {"spread at another ratio",
       5,
       spreadOf(12.5),
       {"--spread-ratio=12.5"},
       CheckStatus::warning,
       "spread 12.5 times its reference (warning at or above 12.5); "},
      {"spread critical range",
       5,
       spreadOf(50),
       {"--spread-critical=@50:"},
       CheckStatus::critical,
       "spread 50 times its reference (critical at or above 50); "},
      {"frozen while quotes are not expected",
       5,
       stillFor(45, 1),
       {},
       CheckStatus::ok,
       "5 XAUUSD ticks in 45 s, latest Bid=2650.00 Ask=2650.50 LP=, 0",
       false},
  };
  for (const QualityCase& c : cases) {
    // A fresh market state per case; only quotesExpected comes from the case.
    MarketAtCheck market;
    market.quotesExpected = c.quotesExpected;
    const CheckResult result = judgeRun(windowOf(c.ticks, c.quality), optionsOf(c.args), market);
    EXPECT_EQ(statusName(result.status), statusName(c.status)) << c.name << ": " << result.summary;
    // Only the summary's start is compared, so each case lists just as much as matters to it.
    EXPECT_TRUE(result.summary.starts_with(c.opens)) << c.name << ": " << result.summary;
  }
}

// Counted faults: crossed and non-positive prices critical, the rest
// warnings, the most severe first; level shifts and a pending jump are only
// told.
TEST(CheckQuality, CountedFaultsAndWhatIsOnlyTold) {
  // Each counter gets a distinct number, so the summary and the performance data show which text
  // carries which count.
  WindowQuality q = stillFor(0, 9);
  q.judge.outliers = 2;
  q.judge.earlierStamps = 3;
  q.judge.duplicates = 4;
  q.judge.crossed = 5;
  q.judge.nonPositive = 6;
  q.judge.levelShifts = 7;
  q.judge.blowoutTicks = 8;
  q.judge.jumpPending = true;
  const CheckResult result = judgeRun(windowOf(9, q), optionsOf({}));
  // The crossed and non-positive counts make it critical although the other counts only warn.
  EXPECT_EQ(statusName(result.status), "CRITICAL");
  EXPECT_TRUE(result.summary.starts_with(
      "5 crossed quotes (ask below bid); 6 ticks priced at zero or below; 2 price outliers; 3 "
      "ticks stamped earlier than the tick before; 4 ticks repeating the tick before; 9 XAUUSD "
      "ticks in 45 s, latest "))
      << result.summary;
  EXPECT_TRUE(result.summary.ends_with(", 7 level shifts, a price jump awaiting its verdict"))
      << result.summary;
  EXPECT_NE(result.perfdata.find(" price_unchanged=0s;;@40:;0; spread_ratio=1;@50:;;0; "
                                 "blowouts=8;;;0; outliers=2;;;0; level_shifts=7;;;0; "
                                 "out_of_order=3;;;0; duplicates=4;;;0; crossed=5;;;0; "
                                 "nonpositive=6;;;0; market_open=1;;;0;1"),
            std::string::npos)
      << result.perfdata;

  // Without a tick nothing was judged: no cause, no performance data.
  const CheckResult empty = judgeRun(windowOf(0, WindowQuality{}), optionsOf({"-c", "0:"}));
  EXPECT_EQ(statusName(empty.status), "OK") << empty.summary;
  EXPECT_EQ(empty.perfdata.find("price_unchanged"), std::string::npos) << empty.perfdata;
  EXPECT_EQ(empty.perfdata.find("blowouts"), std::string::npos) << empty.perfdata;
}

}  // namespace
}  // namespace quotecheck
