// check_quotecheck: the quote check as a monitoring plugin. Runs the same
// stages as quotecheck for a chosen window and prints one status line with
// performance data; optionally writes the result as Prometheus text.
#include "base/atomic_file.hpp"
#include "base/clock.hpp"
#include "market/market_show.hpp"
#include "net/url_host.hpp"
#include "plugin/check_market.hpp"
#include "plugin/check_options.hpp"
#include "plugin/check_result.hpp"
#include "plugin/check_run.hpp"
#include "plugin/output_text.hpp"
#include "plugin/prometheus_text.hpp"
#include "plugin/verbose_output.hpp"
#include "quotecheck_version.hpp"
#include "run/run.hpp"

#include <chrono>
#include <cstdio>
#include <exception>

namespace {

using namespace quotecheck;

void answer(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int usageError(const std::string& error) {
  CheckResult result;
  result.status = CheckStatus::unknown;
  result.summary = error;
  answer(statusLine(result));
  std::fputs(kCheckUsage, stderr);
  return static_cast<int>(CheckStatus::unknown);
}

int unknown(const std::string& summary) {
  CheckResult failed;
  failed.status = CheckStatus::unknown;
  failed.summary = summary;
  answer(statusLine(failed));
  return static_cast<int>(CheckStatus::unknown);
}

// `marketNote`: said once, in the long output, when the zone falls back.
int check(const CheckOptions& options, const MarketClock& market, const std::string& marketNote) {
  const auto runStart = Clock::now();
  const RunConfig config = checkRunConfig(options, loginSettingsFromEnvironment(), runStart);
  // The run tells nothing as it goes: the status line, and the long output
  // with -v, are made from what it returns.
  RunReport silent;
  const RunRecord record = runQuoteCheck(config, silent);
  const MarketAtCheck marketNow =
      marketAtCheck(market, std::chrono::system_clock::now(), options.market.openGrace);
  std::optional<TickRootLook> tickRoot;
  if (!options.backendRoot.empty()) tickRoot = lookAtTickRoot(options.backendRoot);
  CheckResult result = judgeRun(record, options, marketNow, tickRoot);
  if (!options.prometheusTextfile.empty()) {
    MetricsContext context;
    context.backend = urlHost(options.host) + ":" + std::to_string(options.port);
    context.runDuration = Clock::now() - runStart;
    context.runEnd = std::chrono::system_clock::now();
    context.previousLastSuccess = lastSuccessIn(options.prometheusTextfile, context.backend);
    context.market = marketNow;
    const std::string text = prometheusText(record, result, context);
    if (std::string error = replaceFileAtomically(options.prometheusTextfile, {text});
        !error.empty()) {
      result.summary += "; Prometheus text file not written: " + error;
      worsen(result, CheckStatus::unknown);
    }
  }
  answer(statusLine(result));
  // The plugins' long output: after the status line, no line read as
  // performance data.
  if (options.verbose) {
    const std::string text = verboseText(record, options, marketNow, tickRoot);
    answer(longOutput(marketNote.empty() ? text : marketNote + "\n" + text));
  }
  return static_cast<int>(result.status);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const OptionsParse parse = parseCheckOptions(argc, argv);
    switch (parse.action) {
      case OptionsAction::help:
        std::printf("check_quotecheck %s\n%s\n%s", QUOTECHECK_VERSION, kCheckUsage,
                    checkHelp().c_str());
        return 0;
      case OptionsAction::version:
        std::printf("check_quotecheck %s\n", QUOTECHECK_VERSION);
        return 0;
      case OptionsAction::usageError:
        return usageError(parse.error);
      case OptionsAction::check:
        break;
    }
    if (parse.options.market.showChanges > 0) {
      const MarketHoursShow show = showMarketHours(
          parse.options.market,
          std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
      if (!show.error.empty()) return unknown(show.error);
      answer(show.text);
      return 0;
    }
    // A schedule whose zone cannot be loaded runs nothing: the check could
    // not tell a closed market from a silent feed.
    MarketClockLoad market = loadMarketClock(parse.options.market.schedule);
    if (!market.clock) return unknown(market.error);
    return check(parse.options, *market.clock, market.note);
  } catch (const std::exception& e) {
    return unknown(std::string("internal error: ") + e.what());
  }
}
