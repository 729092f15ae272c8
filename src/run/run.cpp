#include "run/run.hpp"

#include "feed/end_signal.hpp"
#include "feed/quote_reader.hpp"
#include "run/connection_stages.hpp"
#include "run/tick_file_look.hpp"
#include "run/window_quality.hpp"

#include <algorithm>
#include <thread>

namespace quotecheck {

namespace {

enum class TickFileLook { none, watch, check };

// The one place that decides how the tick file is looked at: after a feed
// that did not open, or a window (full or cut short by the feed) without a
// tick.
TickFileLook tickFileLook(const RunConfig& config, const RunRecord& record) {
  if (record.tickCount > 0 || config.tickFileUse == TickFileUse::none) return TickFileLook::none;
  switch (record.windowEnd) {
    case WindowEnd::feedNeverOpened:
      return config.tickFileUse == TickFileUse::watchOrCheck ? TickFileLook::watch
                                                             : TickFileLook::check;
    case WindowEnd::timer:
      return TickFileLook::check;
    case WindowEnd::feedClosed:
      // quotecheck stops here; a caller that asked for one check gets it.
      return config.tickFileUse == TickFileUse::checkOnce ? TickFileLook::check
                                                          : TickFileLook::none;
    case WindowEnd::deadline:
      break;
  }
  return TickFileLook::none;
}

void lookAtTickFile(const RunConfig& config, RunReport& report, RunRecord& record) {
  TickFileLook look = tickFileLook(config, record);
  if (look == TickFileLook::none) return;
  if (look == TickFileLook::watch) {
    report.tickFileFallback();
    record.tickFile = monitorTickFiles(config.tickFiles, report, runDeadline(config));
  } else {
    report.tickFileCheckBegun();
    record.tickFile = checkTickFiles(config.tickFiles, report, runDeadline(config));
  }
  if (record.tickFile->failure == TickFileFailure::cut) {
    record.cutAt = RunStage::tickFiles;
    report.runCut(RunStage::tickFiles);
  }
}

// Copies what the reader has gathered into the record, and seals the tally:
// the count taken is exactly that of the tick lines already out, and the
// judge's findings (with a watch) are those of exactly these ticks.
void copyTally(QuoteTally& tally, const QualityWatch* watch, Clock::time_point feedOpenedAt,
               RunRecord& record) {
  std::lock_guard guard(tally.lock);
  tally.sealed = true;
  if (watch) record.quality = watch->counted();
  record.tickCount = tally.tickCount;
  record.feedMessages = tally.feedMessages;
  record.feedEnd = tally.end;
  if (tally.tickCount >= 1) {
    record.latestTick = tally.lastTick;
    record.firstTickDelay = tally.firstTickTime - feedOpenedAt;
  }
  if (tally.tickCount >= 2) record.longestTickGap = tally.longestTickGap;
}

// Watches the open feed for the window, then drops it and waits for the
// reader to end.
void monitorFeed(const RunConfig& config, FeedConnection& conn, Clock::time_point feedOpenedAt,
                 RunReport& report, RunRecord& record) {
  report.windowOpened(config.window);
  QuoteTally tally;
  EndSignal done;
  // The window counts from just before the reader starts.
  const auto windowStart = Clock::now();
  const auto windowEnd = windowStart + config.window;
  const auto until = std::min(windowEnd, runDeadline(config));
  std::optional<QualityWatch> watch;
  if (config.quoteJudge) watch.emplace(*config.quoteJudge, report);
  FeedReport& told = watch ? static_cast<FeedReport&>(*watch) : report;
  std::thread reader([&] {
    readQuotes(conn, tally, told);
    done.raise();
  });

  const bool closed = done.waitUntil(until);
  record.windowLength = Clock::now() - windowStart;
  record.windowEndedAt = std::chrono::system_clock::now();
  record.windowEnd = closed              ? WindowEnd::feedClosed
                     : until < windowEnd ? WindowEnd::deadline
                                         : WindowEnd::timer;
  // The verdict counts what came until now, and seals the tally: all of it
  // when the feed closed (the reader has ended), else a reader still running
  // stops at its next message. Every tick counted has its line out first.
  copyTally(tally, watch ? &*watch : nullptr, feedOpenedAt, record);
  report.windowEnded(record.windowEnd, record.windowLength);
  if (record.windowEnd == WindowEnd::timer) {
    MarketTick latest = record.latestTick.value_or(MarketTick{});
    report.verdict(record.tickCount, latest);
  } else if (record.windowEnd == WindowEnd::deadline) {
    record.cutAt = RunStage::window;
    report.runCut(RunStage::window);
  }
  // No close frame and no handshake: the TCP connection is dropped at once,
  // and the reader's read fails.
  closeFeedNow(conn);
  reader.join();
}

}  // namespace

RunRecord runQuoteCheck(const RunConfig& config, RunReport& report) {
  StagesOutcome stages = runConnectionStages(config, report);
  RunRecord record = std::move(stages.record);
  if (!record.health.ok || record.cutAt) return record;
  if (stages.conn) monitorFeed(config, *stages.conn, stages.feedOpenedAt, report, record);
  if (!record.cutAt) lookAtTickFile(config, report, record);
  return record;
}

}  // namespace quotecheck
