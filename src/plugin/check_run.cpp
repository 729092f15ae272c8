#include "plugin/check_run.hpp"

#include "app/constants.hpp"

namespace quotecheck {

RunConfig checkRunConfig(const CheckOptions& options, LoginSettings login) {
  RunConfig config = fixedRunConfig(std::move(login));
  config.host = options.host;
  config.port = options.port;
  config.window = std::chrono::seconds(options.windowSeconds);
  config.backendDownIsFatal = false;
  // The 30-second watch is for a person at a terminal; a check reads the
  // file once, and only when asked to.
  if (options.tickRoot.empty()) {
    config.tickFileUse = TickFileUse::none;
  } else {
    config.tickFileUse = TickFileUse::checkOnce;
    config.tickFiles.root = options.tickRoot + "/data/ticks/XAUUSD";
  }
  return config;
}

}  // namespace quotecheck
