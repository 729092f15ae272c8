/*
 * Looks at today's tick file on a thread of its own, records each look in the tick-file metrics,
 * and yields a log line only when the outcome differs from the look before. readTodaysTickFile
 * makes one look and compares its state with the `before` state it is given. runTickFileWatch
 * feeds each look's state back in as the next `before` and sleeps on the watch's condition
 * variable between looks. stopTickFileWatch sets `stopping` under the same lock the loop takes
 * before calling `note`, so no note follows once it returns.
 */
#include "exporter/tick_file_watch.hpp"

#include "base/epoch_seconds.hpp"
#include "base/format.hpp"
#include "tickfiles/tick_files.hpp"

#include <sys/stat.h>

namespace quotecheck {

std::string_view tickFileErrorName(TickFileFailure failure) {
  switch (failure) {
    case TickFileFailure::none:
      return "";
    case TickFileFailure::missing:
      return "missing";
    case TickFileFailure::permission:
      return "permission";
    case TickFileFailure::notRegularFile:
      return "not_a_file";
    // `cut` falls through with `other` to the shared "other" name after the switch.
    case TickFileFailure::cut:
    case TickFileFailure::other:
      break;
  }
  return "other";
}

std::string tickFileStateText(TickFileFailure failure, bool directoryMissing,
                              std::string_view directory) {
  switch (failure) {
    case TickFileFailure::none:
      return "readable";
    case TickFileFailure::missing:
      return directoryMissing
                 ? formatText("missing: no directory %s (check --tick-root)", directory)
                 : std::string("missing: not written yet today");
    case TickFileFailure::permission:
      return "permission denied";
    case TickFileFailure::notRegularFile:
      return "not a regular file";
    case TickFileFailure::cut:
    case TickFileFailure::other:
      break;
  }
  return "unreadable (an input/output error or the like)";
}

TickFileLook readTodaysTickFile(const std::string& directory, TickFileMetrics& metrics,
                                const std::optional<TickFileState>& before) {
  const TickFileFinding file = findTodaysTicks(directory);
  const bool read = file.failure == TickFileFailure::none;
  struct stat status {};
  // The directory is stat'ed only for a missing file, to tell a wrong --tick-root from a file not
  // yet written today; a failed stat also counts as a missing directory.
  const bool directoryMissing =
      file.failure == TickFileFailure::missing &&
      (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode));
  metrics.readable = read;
  metrics.failure = file.failure;
  metrics.directoryMissing = directoryMissing;
  metrics.sizeBytes.set(read ? static_cast<double>(file.sizeBytes) : 0);
  metrics.ticks.set(read ? static_cast<double>(file.tickCount) : 0);
  // Unlike size and ticks, which drop to 0, the last tick's stamp keeps its earlier value when the
  // file is unreadable or holds no ticks.
  if (read && file.tickCount > 0)
    metrics.lastTickStampedAt.set(static_cast<double>(file.latest.Timestamp));
  metrics.lastReadAt.set(epochSecondsNow());
  TickFileLook look{{file.failure, directoryMissing}, {}};
  // With no earlier look, a line comes only when the file cannot be read; after that, only when
  // the failure or directoryMissing changed. For example, missing then missing gives no line, and
  // missing then none gives "readable now, N ticks".
  if (before ? *before == look.state : read) return look;
  const std::string path = tickFilePath(directory, file.date);
  look.line = read ? formatText("tick file %s readable now, %d ticks", path, file.tickCount)
                   : formatText("tick file %s: %s", path,
                                tickFileStateText(file.failure, directoryMissing, directory));
  return look;
}

void runTickFileWatch(TickFileWatch& watch, TickFileMetrics& metrics) {
  metrics.watched = true;
  std::optional<TickFileState> before;
  for (;;) {
    const TickFileLook look = readTodaysTickFile(watch.directory, metrics, before);
    // The file is read before the lock is taken, so a slow read never holds up stopTickFileWatch.
    before = look.state;
    std::unique_lock guard(watch.lock);
    // Under the lock, so that nothing is written once the stop returned.
    if (watch.stopping) return;
    if (!look.line.empty() && watch.note) watch.note(look.line);
    // The predicate form returns true once `stopping` is set, so a stop during the sleep ends the
    // loop at once rather than after `interval`, and spurious wakeups simply wait again.
    if (watch.wake.wait_for(guard, watch.interval, [&] { return watch.stopping; })) return;
  }
}

void stopTickFileWatch(TickFileWatch& watch) {
  {
    std::lock_guard guard(watch.lock);
    watch.stopping = true;
  }
  // `stopping` is set under the lock and the wait checks it under the lock, so a notify sent
  // before the loop starts waiting is not lost.
  watch.wake.notify_all();
}

}  // namespace quotecheck
