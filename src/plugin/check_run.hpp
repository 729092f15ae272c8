// The run configuration check_quotecheck derives from its options: quotecheck's
// own values, pointed at the chosen backend, for the chosen window, within
// the check's time limit.
#pragma once

#include "app/run_config.hpp"
#include "plugin/check_options.hpp"

#include <chrono>

namespace quotecheck {

// Stages keep their own limits (10 s each), but a chain of redirects or a
// stalled step must still not outlast the window by more than this.
inline constexpr std::chrono::seconds kLongestBeyondWindow{34};

// The whole check's limit: the window and kLongestBeyondWindow.
std::chrono::seconds checkTimeLimit(const CheckOptions& options);

// `start` is when the check began: the run's deadline counts from it.
RunConfig checkRunConfig(const CheckOptions& options, LoginSettings login,
                         std::chrono::steady_clock::time_point start);

}  // namespace quotecheck
