// One whole run: the connection stages, the monitoring window and its
// verdict, the tick-file fallbacks, and the orderly end.
#pragma once

#include "app/run_config.hpp"
#include "app/run_record.hpp"
#include "feed/end_signal.hpp"

#include <memory>

namespace quotecheck {

struct RunResult {
  int exitStatus = 0;
  // The quote reader's end signal when one was started. The run does not wait
  // for it; tests may, before they read what was logged.
  std::shared_ptr<EndSignal> readerDone;
  RunRecord record;
};

RunResult runQuoteCheck(const RunConfig& config);

}  // namespace quotecheck
