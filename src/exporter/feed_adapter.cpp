#include "exporter/feed_adapter.hpp"

#include "feed/quote_reader.hpp"
#include "net/feed_socket.hpp"
#include "run/connection_stages.hpp"

namespace quotecheck {

namespace {

using SteadyClock = std::chrono::steady_clock;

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
struct MetricsReport : Report {
  explicit MetricsReport(ExporterMetrics& m) : metrics(m) {}

  void feedMessage(const MarketTick& tick) override {
    // XAUUSD ticks are counted, message and all, by goldTick.
    if (tick.Symbol != kGoldSymbol) recordOtherSymbol(metrics.quotes);
  }
  void goldTick(const GoldTick& gold) override {
    recordGold(metrics.quotes, gold.tick, std::chrono::system_clock::now(), SteadyClock::now());
  }
  void feedEnded(FeedEnd how, std::string_view why) override {
    end = how;
    error = why;
  }

  ExporterMetrics& metrics;
  FeedEnd end = FeedEnd::closedByRun;
  std::string error;
};

// Reads until the feed ends; returns why, or empty when it was stopped. A
// message that is not a tick is counted and passed over: the feed stays open.
std::string readFeed(FeedConnection& conn, ExporterMetrics& metrics) {
  QuoteTally tally;
  MetricsReport report(metrics);
  for (;;) {
    readQuotes(conn, tally, report);
    if (report.end != FeedEnd::decodeFailed) break;
    recordUndecodable(metrics.quotes);
  }
  if (report.end == FeedEnd::closedByRun) return {};
  if (report.error.starts_with("the backend closed the feed")) {
    recordDisconnect(metrics.feed, DisconnectReason::closed, conn.ws.reason().code);
  } else if (report.error.starts_with("a feed message is larger")) {
    recordDisconnect(metrics.feed, DisconnectReason::messageTooLarge);
  } else {
    recordDisconnect(metrics.feed, DisconnectReason::readError);
  }
  return report.error;
}

}  // namespace

void stopFeedPasses(FeedStopper& stopper) {
  std::lock_guard guard(stopper.lock);
  stopper.stopping = true;
  if (stopper.open) closeFeedNow(*stopper.open);
}

FeedPass runFeedPass(const RunConfig& config, ExporterMetrics& metrics, FeedStopper& stopper) {
  // The stages are told to the silent report: the exporter's own notes say
  // what became of each pass.
  Report silent;
  StagesOutcome stages = runConnectionStages(config, silent);
  FeedPass pass;
  pass.outcome = outcomeOf(stages);
  recordAttempt(metrics.feed, pass.outcome);
  if (!stages.conn) {
    pass.error = stagesError(stages.record);
    return pass;
  }
  {
    std::lock_guard guard(stopper.lock);
    if (stopper.stopping) closeFeedNow(*stages.conn);
    stopper.open = stages.conn;
  }
  pass.error = readFeed(*stages.conn, metrics);
  pass.held = SteadyClock::now() - stages.feedOpenedAt;
  metrics.feed.up = false;
  {
    std::lock_guard guard(stopper.lock);
    stopper.open.reset();
  }
  closeFeedNow(*stages.conn);
  return pass;
}

}  // namespace quotecheck
