#include "exporter/tick_file_watch.hpp"

#include "console/clock_time.hpp"
#include "tickfiles/read_tick_file.hpp"

#include <sys/stat.h>

#include <ctime>

namespace quotecheck {

void readTodaysTickFile(const std::string& directory, TickFileMetrics& metrics) {
  const std::string path = directory + "/" + localDate(std::time(nullptr)) + ".json";
  const TickFileRead file = readTickFile(path);
  struct stat info {};
  const bool sized = file.error.empty() && ::stat(path.c_str(), &info) == 0;
  metrics.readable = file.error.empty();
  metrics.sizeBytes.set(sized ? static_cast<double>(info.st_size) : 0);
  metrics.ticks.set(file.error.empty() ? static_cast<double>(file.ticks.count) : 0);
  if (file.error.empty() && file.ticks.count > 0)
    metrics.lastTickStampedAt.set(static_cast<double>(file.ticks.last.Timestamp));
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
