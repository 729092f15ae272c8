// check_quotecheck: the quote check as a monitoring plugin. Runs the same
// stages as quotecheck for a chosen window and prints one status line with
// performance data; optionally writes the result as Prometheus text.
#include "app/run.hpp"
#include "console/log.hpp"
#include "feed/url_host.hpp"
#include "plugin/atomic_file.hpp"
#include "plugin/check_options.hpp"
#include "plugin/check_result.hpp"
#include "plugin/check_run.hpp"
#include "plugin/output_text.hpp"
#include "plugin/prometheus_text.hpp"
#include "quotecheck_version.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

namespace {

using namespace quotecheck;

// Only one status line is ever printed: by the check or by its watchdog.
std::atomic<bool> answered{false};

void answer(const std::string& line) {
  if (answered.exchange(true)) {
    // The watchdog is ending the process.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// Stages keep their own limits (10 s each), but a chain of redirects or a
// stalled step must still not outlast the check's bound (-t).
void startWatchdog(const CheckOptions& options) {
  const std::chrono::seconds limit(checkTimeoutSeconds(options));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const CheckStatus status = options.timeoutStatus;
  std::thread([deadline, limit, status] {
    std::this_thread::sleep_until(deadline);
    if (answered.exchange(true)) return;
    CheckResult late;
    late.status = status;
    late.summary = "check did not finish within " + std::to_string(limit.count()) + " s";
    std::string line = statusLine(late);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    ::_exit(static_cast<int>(status));
  }).detach();
}

int usageError(const std::string& error) {
  CheckResult result;
  result.status = CheckStatus::unknown;
  result.summary = error;
  answer(statusLine(result));
  std::fputs(kCheckUsage, stderr);
  return static_cast<int>(CheckStatus::unknown);
}

int check(const CheckOptions& options) {
  const auto runStart = std::chrono::steady_clock::now();
  startWatchdog(options);
  // The staged report only with --verbose; otherwise the log writes nowhere.
  if (!options.verbose) setLogDescriptor(::open("/dev/null", O_WRONLY | O_CLOEXEC));

  const RunConfig config = checkRunConfig(options, loginSettingsFromEnvironment());
  const RunResult run = runQuoteCheck(config);
  CheckResult result = judgeRun(run.record, options);
  if (!options.prometheusTextfile.empty()) {
    MetricsContext context;
    context.backend = urlHost(options.host) + ":" + std::to_string(options.port);
    context.runDuration = std::chrono::steady_clock::now() - runStart;
    context.runEnd = std::chrono::system_clock::now();
    context.previousLastSuccess = lastSuccessIn(options.prometheusTextfile);
    const std::string text = prometheusText(run.record, result, context);
    if (std::string error = replaceFileAtomically(options.prometheusTextfile, text);
        !error.empty()) {
      result.summary += "; Prometheus text file not written: " + error;
      worsen(result, CheckStatus::unknown);
    }
  }
  answer(statusLine(result));
  return static_cast<int>(result.status);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const OptionsParse parse = parseCheckOptions(argc, argv);
    switch (parse.action) {
      case OptionsAction::help:
        std::printf("check_quotecheck %s\n%s\n%s", QUOTECHECK_VERSION, kCheckUsage, kCheckHelp);
        return 0;
      case OptionsAction::version:
        std::printf("check_quotecheck %s\n", QUOTECHECK_VERSION);
        return 0;
      case OptionsAction::usageError:
        return usageError(parse.error);
      case OptionsAction::check:
        break;
    }
    return check(parse.options);
  } catch (const std::exception& e) {
    CheckResult failed;
    failed.status = CheckStatus::unknown;
    failed.summary = std::string("internal error: ") + e.what();
    answer(statusLine(failed));
    return static_cast<int>(CheckStatus::unknown);
  }
}
