// quotecheck: checks, end to end, whether live XAUUSD quotes reach clients
// through the trading backend on this machine.
#include "app/constants.hpp"
#include "app/run.hpp"

int main() {
  using namespace quotecheck;
  return runQuoteCheck(fixedRunConfig(loginSettingsFromEnvironment())).exitStatus;
}
