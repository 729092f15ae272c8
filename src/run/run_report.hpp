// What a run tells as it goes: the one seam between the run's parts and what
// a program makes of them (console lines, a status line, metrics). It is the
// reader's report (feed/feed_report.hpp) with the rest of the run: its
// stages, its window and verdict, the tick file and the deadline. Every
// method does nothing unless a program's report overrides it, so RunReport
// itself is the silent report. Below the programs' own code nothing prints.
#pragma once

#include "feed/feed_report.hpp"
#include "json/market_tick.hpp"
#include "run/run_stage.hpp"
#include "run/window_end.hpp"
#include "tickfiles/tick_files.hpp"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace quotecheck {

struct RunReport : FeedReport {
  virtual void runBegun() {}
  virtual void stageBegun(RunStage) {}
  virtual void stageEnded(RunStage, const StageRecord&) {}

  // The window, around what the reader tells (FeedReport).
  virtual void windowOpened(std::chrono::milliseconds) {}  // its real length
  virtual void windowEnded(WindowEnd, Seconds /*length*/) {}
  virtual void verdict(std::int64_t /*tickCount*/, const MarketTick& /*latest*/) {}

  // The daily tick file, when the feed showed no tick: the watch (the run
  // falls back to it when the feed did not open) and its passes, or one check.
  virtual void tickFileFallback() {}
  virtual void tickFileWatchBegun(std::string_view /*path*/) {}
  virtual void tickFilePass(int /*pass*/, const TickFileFinding&) {}
  virtual void tickFileCheckBegun() {}
  virtual void tickFileChecked(const TickFileFinding&) {}

  // The run's deadline passed during this part; the run returns at once.
  virtual void runCut(RunStage) {}
};

}  // namespace quotecheck
