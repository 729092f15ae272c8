// quotecheck: checks, end to end, whether live XAUUSD quotes reach clients
// through the trading backend on this machine.
#include "app/console_report.hpp"
#include "run/constants.hpp"
#include "run/run.hpp"

int main() {
  using namespace quotecheck;
  const RunConfig config = fixedRunConfig(loginSettingsFromEnvironment());
  ConsoleReport report(config.port, kMonitoringWindow);
  // A backend that does not answer ends the run after its line, with status 1.
  return quotecheckExitStatus(runQuoteCheck(config, report));
}
