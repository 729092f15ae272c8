#include "tickfiles/tick_files.hpp"

#include "console/log.hpp"
#include "console/clock_time.hpp"
#include "tickfiles/read_tick_file.hpp"

#include <ctime>
#include <thread>

namespace quotecheck {

namespace {

std::string tickFilePath(const TickFileSettings& settings, const std::string& today) {
  return settings.root + "/" + today + ".json";
}

TickFileFinding findingOf(const std::string& today, const TickFileRead& file) {
  TickFileFinding finding;
  finding.date = today;
  finding.found = file.error.empty();
  finding.tickCount = static_cast<std::int64_t>(file.ticks.count);
  if (file.ticks.count > 0) finding.latest = file.ticks.last;
  return finding;
}

}  // namespace

TickFileFinding monitorTickFiles(const TickFileSettings& settings) {
  logLine("\n📊 Monitoring tick files for XAUUSD updates...");
  // Taken once: the watch keeps looking at the same file across midnight.
  const std::string today = localDate(std::time(nullptr));
  const std::string filePath = tickFilePath(settings, today);
  logFormatted("   File path: %s\n", filePath);

  // Every pass runs, even after the file turns up: the operator sees the
  // count grow (or not) for the whole watch.
  TickFileFinding finding;
  finding.date = today;
  for (int i = 1; i <= settings.passes; ++i) {
    std::this_thread::sleep_for(settings.passInterval);
    TickFileRead file = readTickFile(filePath);
    if (!file.error.empty()) {
      finding = findingOf(today, file);
      logFormatted("[%2ds] ⏳ Waiting for today's file...", i);
      continue;
    }
    // A file caught mid-rewrite, or not an array, simply shows as empty.
    // Only the count and the latest tick are kept, whatever the file holds.
    const TickListSummary& ticks = file.ticks;
    finding = findingOf(today, file);
    if (ticks.count == 0) {
      logFormatted("[%2ds] File exists but empty", i);
      continue;
    }
    const MarketTick& lastTick = ticks.last;
    logFormatted("[%2ds] ✅ %d ticks | Latest: Bid=%.2f Ask=%.2f LP=%s", i, ticks.count,
                 lastTick.Bid, lastTick.Ask, lastTick.LP);
  }
  return finding;
}

TickFileFinding checkTickFiles(const TickFileSettings& settings) {
  const std::string today = localDate(std::time(nullptr));
  TickFileRead file = readTickFile(tickFilePath(settings, today));
  if (!file.error.empty()) {
    logFormatted("   📁 No tick file for today (%s)", today);
    return findingOf(today, file);
  }
  const TickListSummary& ticks = file.ticks;
  logFormatted("   📁 Found %d ticks in today's file", ticks.count);
  if (ticks.count == 0) return findingOf(today, file);
  const MarketTick& lastTick = ticks.last;
  logFormatted("   Latest tick: Bid=%.2f Ask=%.2f LP=%s at %v", lastTick.Bid, lastTick.Ask,
               lastTick.LP, clockTime(lastTick.Timestamp));
  return findingOf(today, file);
}

}  // namespace quotecheck
