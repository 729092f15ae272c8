#include "run/quote_judge.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quotecheck {
namespace {

bool sound(const QuoteSample& q) {
  return std::isfinite(q.bid) && std::isfinite(q.ask) && q.bid > 0 && q.ask > 0 && q.ask >= q.bid;
}

// The MAD here is the low median of the absolute deviations (R's
// mad(low = TRUE)): the k-th smallest, k = ceil(n / 2). It lies below `limit`
// exactly when at least k values lie within `limit` of the centre, which one
// count answers, with no MAD computed.
bool madBelow(const ValueRing& window, double centre, double limit) {
  std::size_t k = (window.size + 1) / 2;
  return ringCountBetween(window, centre - limit, centre + limit) >= k;
}

// The provider as the duplicate check keeps it: its first bytes, and a hash
// only of a name too long for them.
bool sameProvider(const QuoteJudge& j, std::string_view lp) {
  if (lp.size() != j.previousLpSize) return false;
  std::size_t kept = std::min(lp.size(), j.previousLp.size());
  if (lp.substr(0, kept) != std::string_view(j.previousLp.data(), kept)) return false;
  return lp.size() <= j.previousLp.size() || std::hash<std::string_view>{}(lp) == j.previousLpHash;
}

void keepProvider(QuoteJudge& j, std::string_view lp) {
  std::size_t kept = std::min(lp.size(), j.previousLp.size());
  std::copy_n(lp.data(), kept, j.previousLp.data());
  j.previousLpSize = lp.size();
  if (lp.size() > j.previousLp.size()) j.previousLpHash = std::hash<std::string_view>{}(lp);
}

void noteOrderAndChange(QuoteJudge& j, const QuoteSample& q, QuoteFindings& f) {
  if (j.hasPrevious) {
    f.earlierStamp = q.stamp < j.previousStamp;
    f.duplicate = q.stamp == j.previousStamp && q.bid == j.previousBid && q.ask == j.previousAsk &&
                  sameProvider(j, q.lp);
  }
  f.priceChanged = !j.hasPrevious || q.bid != j.previousBid || q.ask != j.previousAsk;
  j.hasPrevious = true;
  j.previousBid = q.bid;
  j.previousAsk = q.ask;
  j.previousStamp = q.stamp;
  keepProvider(j, q.lp);

  QuoteJudgeState& s = j.state;
  if (f.priceChanged) s.lastPriceChange = q.received;
  // A clock stepped back leaves no negative stillness.
  s.unchangedSeconds = std::max(0.0, q.received - *s.lastPriceChange);
  f.unchangedSeconds = s.unchangedSeconds;
  f.frozen = s.unchangedSeconds >= j.settings.frozenAfterSeconds;
}

// Once a minute (of receipt time) the spreads' rolling median is offered to
// the reference. A sample that is itself a blowout is kept out, so the
// reference does not learn a lasting one; after relearnMinutes of them in a
// row the new spread is taken as normal and the reference starts over.
void sampleSpreadMinute(QuoteJudge& j, double received) {
  auto minute = static_cast<std::int64_t>(std::floor(received / 60));
  if (j.sampledMinute == minute) return;
  j.sampledMinute = minute;
  double sample = ringMedian(j.spreads);
  const std::optional<double>& reference = j.state.referenceSpread;
  bool blowout = reference && *reference > 0 && sample >= j.settings.spreadRatio * *reference;
  if (blowout && j.heldOutMinutes < j.settings.relearnMinutes) {
    ++j.heldOutMinutes;
    return;
  }
  if (blowout) clearWindow(j.minuteSpreads);
  j.heldOutMinutes = 0;
  pushValue(j.minuteSpreads, sample);
  j.state.referenceSpread = windowMedian(j.minuteSpreads);
}

void judgeSpread(QuoteJudge& j, const QuoteSample& q, QuoteFindings& f) {
  double spread = q.ask - q.bid;
  pushRing(j.spreads, spread);
  sampleSpreadMinute(j, q.received);
  double reference = *j.state.referenceSpread;
  if (reference > 0) f.spreadRatio = spread / reference;
  j.state.spreadRatio = f.spreadRatio;
  f.spreadBlowout = f.spreadRatio && *f.spreadRatio >= j.settings.spreadRatio;
  if (f.spreadBlowout) ++j.state.blowoutTicks;
}

// A pending jump's next tick: back near the old level makes the suspect an
// outlier; confirmTicks ticks in a row away from it make a level shift, and
// the window starts over at the new level. True while the jump still waits
// or when this tick was taken in by a level shift.
bool followJump(QuoteJudge& j, double mid, QuoteFindings& f) {
  const QuoteJudgeSettings& s = j.settings;
  if (std::abs(mid - j.pendingLevel) <= s.backNearFraction * j.pendingJump) {
    f.jumpVerdict = JumpVerdict::outlier;
    ++j.state.outliers;
    j.state.jumpPending = false;
    j.pendingMids.clear();
    return false;
  }
  j.pendingMids.push_back(mid);
  if (j.pendingMids.size() - 1 < s.confirmTicks) return true;
  f.jumpVerdict = JumpVerdict::levelShift;
  ++j.state.levelShifts;
  j.state.jumpPending = false;
  clearRing(j.mids);
  for (double m : j.pendingMids) pushRing(j.mids, m);
  j.lastMid = mid;
  j.pendingMids.clear();
  return true;
}

// A mid-quote more than spikeMads MADs from both the median of the ticks
// before it and the last tick taken in opens a suspect jump. The nearer of
// the two, as the advanced form takes the nearest of its medians: a tick
// that carries on a steady move is near the one before it, and no jump. The
// MAD is floored at the reference spread: after a quiet spell it is zero,
// and a move within a few spreads is the quotes' own bounce. So only a tick
// more than spikeMads spreads from the last one can be a suspect, and only
// for such a tick is the median worked out.
void judgeMid(QuoteJudge& j, const QuoteSample& q, QuoteFindings& f) {
  double mid = (q.bid + q.ask) / 2;
  if (j.state.jumpPending && followJump(j, mid, f)) return;
  double k = j.settings.spikeMads;
  double floor = std::max(0.0, j.state.referenceSpread.value_or(0));
  if (j.mids.size > 0 && std::abs(mid - j.lastMid) > k * floor) {
    double median = ringMedian(j.mids);
    double distance = std::min(std::abs(mid - median), std::abs(mid - j.lastMid));
    if (distance > k * floor && madBelow(j.mids, median, distance / k)) {
      f.jumpSuspect = true;
      j.state.jumpPending = true;
      j.pendingLevel = median;
      j.pendingJump = std::abs(mid - median);
      j.pendingMids.push_back(mid);
      return;
    }
  }
  pushRing(j.mids, mid);
  j.lastMid = mid;
}

}  // namespace

QuoteSample quoteSample(const MarketTick& tick, double received) {
  return {tick.Bid, tick.Ask, tick.LP, tick.Timestamp, received};
}

QuoteJudge::QuoteJudge(const QuoteJudgeSettings& s)
    : settings(s), mids(s.quoteWindow), spreads(s.quoteWindow), minuteSpreads(s.referenceMinutes) {
  pendingMids.reserve(s.confirmTicks + 1);
}

QuoteFindings judgeQuote(QuoteJudge& judge, const QuoteSample& sample) {
  QuoteFindings f;
  QuoteJudgeState& s = judge.state;
  ++s.ticks;
  noteOrderAndChange(judge, sample, f);
  if (f.earlierStamp) ++s.earlierStamps;
  if (f.duplicate) ++s.duplicates;
  f.crossed = sample.ask < sample.bid;
  f.nonPositive = sample.bid <= 0 || sample.ask <= 0;
  if (f.crossed) ++s.crossed;
  if (f.nonPositive) ++s.nonPositive;
  // A broken quote (or one that is not a number) says nothing of the
  // spread or the level.
  if (!sound(sample)) {
    s.spreadRatio.reset();
    return f;
  }
  judgeSpread(judge, sample, f);
  judgeMid(judge, sample, f);
  return f;
}

}  // namespace quotecheck
