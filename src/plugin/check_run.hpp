// The run configuration check_quotecheck derives from its options: quotecheck's
// own values, pointed at the chosen backend, for the chosen window, within
// the check's time limit.
#pragma once

#include "base/clock.hpp"
#include "plugin/check_options.hpp"
#include "run/run_config.hpp"

#include <chrono>

namespace quotecheck {

// `start` is when the check began: the run's deadline, the check's bound
// (-t), counts from it.
RunConfig checkRunConfig(const CheckOptions& options, LoginSettings login, Clock::time_point start);

}  // namespace quotecheck
