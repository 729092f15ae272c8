// What the quote judge takes for a fault: each threshold and window, with its
// default written once here (the README gives each one's source).
#pragma once

#include <cstddef>

namespace quotecheck {

struct QuoteJudgeSettings {
  // Seconds bid and ask may stand still while ticks keep coming before the
  // price counts as frozen: Pyth ranks a publisher's price as stalled after
  // 100 slots of 400 ms.
  double frozenAfterSeconds = 40;
  // A spread at or above this many times the reference is a blowout
  // (highfrequency's rmLargeSpread: 50 times the day's median).
  double spreadRatio = 50;
  // A mid-quote more than this many median absolute deviations from the
  // rolling median is a suspect jump (rmOutliersQuotes: 10).
  double spikeMads = 10;
  // Ticks in the rolling windows of mid-quotes and of spreads
  // (rmOutliersQuotes: 50).
  std::size_t quoteWindow = 50;
  // Ticks after a suspect that must all stay away from the old level before
  // the jump is a level shift: half of a 50-quote window, as in the advanced
  // form, whose next-50 median reaches a new level once more than half of
  // them are there.
  std::size_t confirmTicks = 25;
  // A tick is back near the old level when its distance from it is at most
  // this fraction of the suspect's jump: closer to the old level than to the
  // suspect.
  double backNearFraction = 0.5;
  // Per-minute spread samples the reference is the median of: a day of
  // minutes with ticks (highfrequency judges against the day's median).
  std::size_t referenceMinutes = 1440;
  // Minutes in a row a blowout is kept out of the reference; after that the
  // spread it holds is taken as the new normal. Half the reference: as long
  // as a day's median would take to learn it.
  std::size_t relearnMinutes = 720;
};

}  // namespace quotecheck
