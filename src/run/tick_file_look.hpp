// The run's look at the daily tick file when the feed showed no tick: a
// watch of several passes, or one check.
#pragma once

#include "base/clock.hpp"
#include "run/run_report.hpp"
#include "tickfiles/tick_files.hpp"

#include <chrono>

namespace quotecheck {

// Both tell `report` what they find and return it (the watch, what its last
// pass found); past `deadline` they stop, the finding's `cut` set.
TickFileFinding monitorTickFiles(const TickFileSettings& settings, RunReport& report,
                                 Clock::time_point deadline = Clock::time_point::max());
TickFileFinding checkTickFiles(const TickFileSettings& settings, RunReport& report,
                               Clock::time_point deadline = Clock::time_point::max());

}  // namespace quotecheck
