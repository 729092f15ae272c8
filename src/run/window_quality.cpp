#include "run/window_quality.hpp"

#include <chrono>

namespace quotecheck {

QualityWatch::QualityWatch(const QuoteJudgeSettings& settings, FeedReport& inner)
    : inner_(inner), judge_(settings) {}

void QualityWatch::goldTick(const GoldTick& gold) {
  if (!batchReceived_)
    batchReceived_ =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const QuoteFindings findings = judgeQuote(judge_, quoteSample(gold.tick, *batchReceived_));
  if (findings.priceChanged) ++priceChanges_;
  inner_.goldTick(gold);
}

void QualityWatch::feedBatchEnded() {
  counted_ = {judge_.state, priceChanges_};
  batchReceived_.reset();
  inner_.feedBatchEnded();
}

}  // namespace quotecheck
