#include "exporter/tick_file_watch.hpp"

#include "tickfiles/tick_files.hpp"

namespace quotecheck {

void readTodaysTickFile(const std::string& directory, TickFileMetrics& metrics) {
  const TickFileFinding file = findTodaysTicks(directory);
  const bool read = file.failure == TickFileFailure::none;
  metrics.readable = read;
  metrics.sizeBytes.set(read ? static_cast<double>(file.sizeBytes) : 0);
  metrics.ticks.set(read ? static_cast<double>(file.tickCount) : 0);
  if (read && file.tickCount > 0)
    metrics.lastTickStampedAt.set(static_cast<double>(file.latest.Timestamp));
  metrics.lastReadAt.set(
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
}

void runTickFileWatch(TickFileWatch& watch, TickFileMetrics& metrics) {
  metrics.watched = true;
  for (;;) {
    readTodaysTickFile(watch.directory, metrics);
    std::unique_lock guard(watch.lock);
    if (watch.wake.wait_for(guard, watch.interval, [&] { return watch.stopping; })) return;
  }
}

void stopTickFileWatch(TickFileWatch& watch) {
  {
    std::lock_guard guard(watch.lock);
    watch.stopping = true;
  }
  watch.wake.notify_all();
}

}  // namespace quotecheck
