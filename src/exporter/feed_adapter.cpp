#include "exporter/feed_adapter.hpp"

#include "base/epoch_seconds.hpp"
#include "feed/quote_reader.hpp"
#include "run/connection_stages.hpp"

namespace quotecheck {

namespace {

// The exporter's own: cancellable by the stopper.
RunConfig stagesConfig(const RunConfig& config, const FeedStopper& stopper) {
  RunConfig stages = config;
  stages.cancelFd = stopper.cancel.fd;
  return stages;
}

AttemptOutcome outcomeOf(const StagesOutcome& stages) {
  if (!stages.record.health.ok) return AttemptOutcome::healthFailed;
  if (stages.conn) return AttemptOutcome::opened;
  // Without a token the feed turns the client away; the login is the cause.
  if (!stages.record.login.ok) return AttemptOutcome::loginFailed;
  return AttemptOutcome::refused;
}

std::string stagesError(const RunRecord& record) {
  for (const StageRecord* stage : {&record.connect, &record.login, &record.health})
    if (!stage->error.empty()) return stage->error;
  return {};
}

// What the reader tells, into the metrics; the feed's thread alone calls it.
struct MetricsReport : FeedReport {
  explicit MetricsReport(ExporterMetrics& m) : metrics(m) {}

  void feedMessage(const MarketTick& tick) override {
    // XAUUSD ticks are counted, message and all, by goldTick.
    if (tick.Symbol != kGoldSymbol) recordOtherSymbol(metrics.quotes);
  }
  void goldTick(const GoldTick& gold) override {
    const auto receivedAt = std::chrono::system_clock::now();
    const auto receivedSteady = Clock::now();
    recordGold(metrics, gold.tick, receivedAt, receivedSteady);
    // This thread's own counters: exact here.
    const std::uint64_t others = metrics.quotes.messages.read() - metrics.quotes.ticks.read();
    recordTickInHistory(metrics.tickHistory, gold.tick, epochSeconds(receivedAt), receivedSteady,
                        others);
  }
  void undecodableMessage(std::string_view) override { recordUndecodable(metrics.quotes); }
  void feedEnded(const FeedEnd& how) override { end = how; }

  ExporterMetrics& metrics;
  FeedEnd end;
};

// Reads until the feed ends; returns how (closedByUs when it was stopped). A
// message that is not a tick is counted and passed over: the feed stays open.
FeedEnd readFeed(FeedConnection& conn, ExporterMetrics& metrics) {
  MetricsReport report(metrics);
  readQuotes(conn, report, {.passOverUndecodable = true});
  if (report.end.cause != FeedEndCause::closedByUs) recordDisconnect(metrics.feed, report.end);
  return std::move(report.end);
}

}  // namespace

void stopFeedPasses(FeedStopper& stopper) {
  std::lock_guard guard(stopper.lock);
  stopper.stopping = true;
  stopper.cancel.raise();
  if (stopper.open) closeFeedNow(*stopper.open);
}

FeedPass runFeedPass(const RunConfig& config, ExporterMetrics& metrics, FeedStopper& stopper,
                     const std::function<void()>& opened) {
  // The stages are told to the silent report: the exporter's own notes say
  // what became of each pass.
  RunReport silent;
  StagesOutcome stages = runConnectionStages(stagesConfig(config, stopper), silent);
  FeedPass pass;
  pass.outcome = outcomeOf(stages);
  recordAttempt(metrics.feed, pass.outcome);
  if (!stages.conn) {
    pass.error = stagesError(stages.record);
    return pass;
  }
  {
    std::lock_guard guard(stopper.lock);
    // Told under the lock, and only when no stop came first: nothing is said
    // of the feed once a stop has begun.
    if (stopper.stopping) {
      closeFeedNow(*stages.conn);
    } else if (opened) {
      opened();
    }
    stopper.open = stages.conn;
  }
  pass.end = readFeed(*stages.conn, metrics);
  pass.error = pass.end.text;
  pass.held = Clock::now() - stages.feedOpenedAt;
  metrics.feed.up = false;
  {
    std::lock_guard guard(stopper.lock);
    stopper.open.reset();
  }
  closeFeedNow(*stages.conn);
  return pass;
}

}  // namespace quotecheck
