// One whole check against a test backend, with what it printed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "support/log_capture.hpp"

namespace quotecheck {

struct CapturedRun {
  RunResult result;
  std::vector<std::string> lines;  // without the date-and-time prefix
  std::string text;                // as written, prefixes included
};

// Waits for the quote reader (when one started) to end, so that everything it
// writes is in the capture.
inline CapturedRun runCaptured(const RunConfig& config) {
  LogCapture capture;
  CapturedRun out;
  out.result = runQuoteCheck(config);
  if (out.result.readerDone) {
    EXPECT_TRUE(out.result.readerDone->waitUntil(std::chrono::steady_clock::now() +
                                                 std::chrono::seconds(10)));
  }
  out.lines = capture.texts();
  out.text = capture.text();
  return out;
}

}  // namespace quotecheck
