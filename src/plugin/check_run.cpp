#include "plugin/check_run.hpp"

#include "run/constants.hpp"

namespace quotecheck {

RunConfig checkRunConfig(const CheckOptions& options, LoginSettings login,
                         Clock::time_point start) {
  RunConfig config = fixedRunConfig(std::move(login));
  config.host = options.host;
  config.port = options.port;
  config.window = std::chrono::seconds(options.windowSeconds);
  config.deadline = start + std::chrono::seconds(checkTimeoutSeconds(options));
  config.quoteJudge = options.judge;
  // The 30-second watch is for a person at a terminal; a check reads the
  // file once, and only when asked to.
  if (options.backendRoot.empty()) {
    config.tickFileUse = TickFileUse::none;
  } else {
    config.tickFileUse = TickFileUse::checkOnce;
    config.tickFiles.directory = tickDirectory(options.backendRoot);
  }
  return config;
}

}  // namespace quotecheck
