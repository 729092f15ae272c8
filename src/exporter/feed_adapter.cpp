#include "exporter/feed_adapter.hpp"

#include "app/connection_stages.hpp"
#include "feed/feed_socket.hpp"
#include "feed/quote_reader.hpp"
#include "feed/tick_decode.hpp"

namespace quotecheck {

namespace {

using SteadyClock = std::chrono::steady_clock;

RunConfig stagesConfig(const FeedTarget& target) {
  RunConfig config;
  config.host = target.host;
  config.port = target.port;
  config.httpTimeout = target.httpTimeout;
  config.handshakeTimeout = target.handshakeTimeout;
  config.login = target.login;
  config.tickFileUse = TickFileUse::none;
  config.backendDownIsFatal = false;
  return config;
}

AttemptOutcome outcomeOf(const StagesOutcome& stages) {
  if (!stages.record.health.ok) return AttemptOutcome::healthFailed;
  if (stages.conn) return AttemptOutcome::opened;
  // Without a token the feed turns the client away; the login is the cause.
  if (!stages.record.tokenObtained) return AttemptOutcome::loginFailed;
  return AttemptOutcome::refused;
}

void recordMessage(ExporterMetrics& metrics, const boost::beast::flat_buffer& message) {
  const auto data = message.cdata();
  TickDecode decoded = decodeTick({static_cast<const char*>(data.data()), data.size()});
  if (!decoded.error.empty()) return recordUndecodable(metrics.quotes);
  if (decoded.tick.Symbol != kGoldSymbol) return recordOtherSymbol(metrics.quotes);
  recordGold(metrics.quotes, decoded.tick, std::chrono::system_clock::now(), SteadyClock::now());
}

// Reads until the feed ends; returns why, or empty when it was stopped.
std::string readFeed(FeedConnection& conn, ExporterMetrics& metrics) {
  boost::beast::flat_buffer message;
  for (;;) {
    message.clear();
    std::string error = readFeedMessage(conn, message);
    if (error.empty()) {
      recordMessage(metrics, message);
      continue;
    }
    if (feedClosing(conn)) return {};
    if (error.starts_with("the backend closed the feed")) {
      recordDisconnect(metrics.feed, DisconnectReason::closed, conn.ws.reason().code);
    } else if (error.starts_with("a feed message is larger")) {
      recordDisconnect(metrics.feed, DisconnectReason::messageTooLarge);
    } else {
      recordDisconnect(metrics.feed, DisconnectReason::readError);
    }
    return error;
  }
}

}  // namespace

void stopFeedPasses(FeedStopper& stopper) {
  std::lock_guard guard(stopper.lock);
  stopper.stopping = true;
  if (stopper.open) closeFeedNow(*stopper.open);
}

FeedPass runFeedPass(const FeedTarget& target, ExporterMetrics& metrics, FeedStopper& stopper) {
  StagesOutcome stages = runConnectionStages(stagesConfig(target));
  // The login answer is kept open by the stages for the checker's sake.
  stages.loginResp.reset();
  FeedPass pass;
  pass.outcome = outcomeOf(stages);
  recordAttempt(metrics.feed, pass.outcome);
  if (!stages.conn) {
    pass.error = stages.feedError.empty() ? stages.record.login.error : stages.feedError;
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
