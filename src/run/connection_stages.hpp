// The first three stages of a run: health, login, feed.
#pragma once

#include "base/clock.hpp"
#include "net/feed_connection.hpp"
#include "net/http_client.hpp"
#include "run/run_config.hpp"
#include "run/run_record.hpp"
#include "run/run_report.hpp"

#include <memory>
#include <string>

namespace quotecheck {

struct StagesOutcome {
  std::shared_ptr<FeedConnection> conn;  // the open feed, or null
  // The login exchange's connection, kept open until the run ends: the
  // backend may tie the token's session to it.
  std::unique_ptr<HttpConnection> loginConnection;
  RunRecord record;  // the three stages filled in; the feed's error in record.connect
  Clock::time_point feedOpenedAt;
};

// Each stage is told to `report` as it begins and ends. A health check
// without an answer ends the stages there: the outcome has no feed and a
// failed health stage. So does the run's deadline, with record.cutAt set.
StagesOutcome runConnectionStages(const RunConfig& config, RunReport& report);

}  // namespace quotecheck
