/*
 * Runs the quote judge and the quote SLO's seconds under one lock. Start sets both up before any
 * thread runs; each gold tick is judged and then counted; a read advances the seconds to its
 * moment before copying them.
 */
#include "exporter/quote_quality.hpp"

namespace quotecheck {

void startQuoteQuality(QuoteQuality& q, const QuoteJudgeSettings& settings,
                       std::optional<MarketClock> market, std::chrono::seconds grace,
                       double startedAt) {
  q.judge = QuoteJudge(settings);
  q.seconds = {};
  q.market = std::move(market);
  q.grace = grace;
  // The first advance only fixes where counting begins; with no market the seconds are never
  // advanced and stay zero.
  if (q.market) advanceQuoteSeconds(q.seconds, {*q.market, q.grace}, startedAt);
}

void judgeGoldTick(QuoteQuality& q, const MarketTick& tick, double received) {
  const QuoteSample sample = quoteSample(tick, received);
  std::lock_guard guard(q.lock);
  const QuoteFindings findings = judgeQuote(q.judge, sample);
  if (q.market) countQuote(q.seconds, {*q.market, q.grace}, sample, findings, q.judge.state);
}

QuoteQualityView readQuoteQuality(QuoteQuality& q, double now) {
  std::lock_guard guard(q.lock);
  QuoteQualityView view;
  view.judge = q.judge.state;
  if (q.market) {
    advanceQuoteSeconds(q.seconds, {*q.market, q.grace}, now);
    view.marketOpenSeconds = q.seconds.open;
    view.goodQuoteSeconds = q.seconds.good;
  }
  return view;
}

}  // namespace quotecheck
