#include "tickfiles/tick_files.hpp"

#include "base/clock_time.hpp"
#include "tickfiles/read_tick_file.hpp"

#include <ctime>

namespace quotecheck {

std::string tickDirectory(std::string_view root) {
  return std::string(root) + "/" + std::string(kTickDirectory);
}

std::string tickFilePath(std::string_view directory, std::string_view date) {
  return std::string(directory) + "/" + std::string(date) + ".json";
}

TickFileFinding findTicks(std::string_view directory, const std::string& date,
                          Clock::time_point deadline) {
  const TickFileRead file = readTickFile(tickFilePath(directory, date), kTickFilePiece, deadline);
  TickFileFinding finding;
  finding.date = date;
  // A file caught mid-rewrite, or not an array, simply shows as empty. Only
  // the count and the latest tick are kept, whatever the file holds.
  finding.failure = file.failure;
  finding.tickCount = static_cast<std::int64_t>(file.ticks.count);
  if (file.ticks.count > 0) finding.latest = file.ticks.last;
  finding.sizeBytes = file.sizeBytes;
  return finding;
}

TickFileFinding findTodaysTicks(std::string_view directory, Clock::time_point deadline) {
  return findTicks(directory, localDate(std::time(nullptr)), deadline);
}

}  // namespace quotecheck
