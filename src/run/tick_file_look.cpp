#include "run/tick_file_look.hpp"

#include "base/clock_time.hpp"

#include <algorithm>
#include <ctime>
#include <thread>

namespace quotecheck {

namespace {

std::string lookDate(const TickFileSettings& settings) {
  return settings.date.empty() ? localDate(std::time(nullptr)) : settings.date;
}

}  // namespace

TickFileFinding monitorTickFiles(const TickFileSettings& settings, RunReport& report,
                                 Clock::time_point deadline) {
  // Taken once: the watch keeps looking at the same file across midnight.
  const std::string today = lookDate(settings);
  report.tickFileWatchBegun(tickFilePath(settings.directory, today));

  // Every pass runs, even after the file turns up: the operator sees the
  // count grow (or not) for the whole watch.
  TickFileFinding finding;
  finding.date = today;
  for (int pass = 1; pass <= settings.passes; ++pass) {
    const auto next = Clock::now() + settings.passInterval;
    std::this_thread::sleep_until(std::min(next, deadline));
    if (next > deadline) {
      finding.failure = TickFileFailure::cut;
      break;
    }
    finding = findTicks(settings.directory, today, deadline);
    if (finding.failure == TickFileFailure::cut) break;
    report.tickFilePass(pass, finding);
  }
  return finding;
}

TickFileFinding checkTickFiles(const TickFileSettings& settings, RunReport& report,
                               Clock::time_point deadline) {
  TickFileFinding finding = findTicks(settings.directory, lookDate(settings), deadline);
  if (finding.failure != TickFileFailure::cut) report.tickFileChecked(finding);
  return finding;
}

}  // namespace quotecheck
