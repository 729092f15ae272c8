// The banner and the first three stages: health, login, feed.
#pragma once

#include "net/http_client.hpp"
#include "app/run_config.hpp"
#include "app/run_record.hpp"
#include "net/feed_connection.hpp"

#include <memory>
#include <string>

namespace quotecheck {

struct StagesOutcome {
  std::shared_ptr<FeedConnection> conn;       // the open feed, or null
  std::string feedError;                      // why the feed did not open
  std::unique_ptr<HttpConnection> loginResp;  // open until the run ends
  RunRecord record;                           // the three stages filled in
  std::chrono::steady_clock::time_point feedOpenedAt;
};

// Ends the process with status 1 when the health check gets no answer, unless
// the configuration says otherwise: then the outcome has no feed and a failed
// health stage.
StagesOutcome runConnectionStages(const RunConfig& config);

}  // namespace quotecheck
