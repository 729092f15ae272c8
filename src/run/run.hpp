// One whole run: the connection stages, the monitoring window and its
// verdict, the tick-file fallbacks, and the orderly end.
#pragma once

#include "run/run_config.hpp"
#include "run/run_record.hpp"
#include "run/run_report.hpp"

namespace quotecheck {

// Tells `report` what happens as it happens and returns what the run found.
// Nothing is left running when it returns: the feed is dropped and its
// reader has ended.
RunRecord runQuoteCheck(const RunConfig& config, RunReport& report);

// quotecheck's exit status for a run: 1 when the backend did not answer.
inline int quotecheckExitStatus(const RunRecord& record) {
  return record.health.ok ? 0 : 1;
}

}  // namespace quotecheck
