// One whole check against a test backend, told to quotecheck's console
// report, with what it printed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/console_report.hpp"
#include "run/connection_stages.hpp"
#include "run/constants.hpp"
#include "run/run.hpp"
#include "support/log_capture.hpp"

namespace quotecheck {

// quotecheck's own report for a test's configuration: it names the fixed
// 30-second window whatever window the test runs.
inline ConsoleReport quotecheckReport(const RunConfig& config) {
  return ConsoleReport(config.port, kMonitoringWindow);
}

// A run as quotecheck makes it: its record and exit status.
struct ConsoleRun {
  int exitStatus = 0;
  RunRecord record;
};

inline ConsoleRun runWithConsole(const RunConfig& config) {
  ConsoleReport report = quotecheckReport(config);
  ConsoleRun run;
  run.record = runQuoteCheck(config, report);
  run.exitStatus = quotecheckExitStatus(run.record);
  return run;
}

inline StagesOutcome runStages(const RunConfig& config) {
  ConsoleReport report = quotecheckReport(config);
  return runConnectionStages(config, report);
}

struct CapturedRun {
  ConsoleRun result;
  std::vector<std::string> lines;  // without the date-and-time prefix
  std::string text;                // as written, prefixes included
};

inline CapturedRun runCaptured(const RunConfig& config) {
  LogCapture capture;
  CapturedRun out;
  out.result = runWithConsole(config);
  out.lines = capture.texts();
  out.text = capture.text();
  return out;
}

}  // namespace quotecheck
