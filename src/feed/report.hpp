// What a run tells as it goes: the one seam between the run's parts and what
// a program makes of them (console lines, a status line, metrics). Every
// method does nothing unless a program's report overrides it, so Report
// itself is the silent report. Below the programs' own code nothing prints.
#pragma once

#include "json/market_tick.hpp"
#include "net/feed_connection.hpp"
#include "tickfiles/tick_files.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quotecheck {

using Seconds = std::chrono::duration<double>;

// The parts of a run, in order; the first three are its connection stages.
enum class RunStage { health, login, connect, window, tickFiles };

struct StageRecord {
  bool attempted = false;
  bool answered = false;  // an HTTP answer came (health, login)
  bool ok = false;        // health: answered; login: a token came; connect: the feed opened
  std::string error;      // why it failed; empty when it did not
  Seconds duration{0};
};

enum class WindowEnd {
  feedNeverOpened,  // no window ran
  timer,            // the window ran its full length
  feedClosed,       // the feed ended during the window
  deadline,         // the run's deadline came first
};

enum class FeedEnd {
  closedByRun,   // the run dropped the feed: no fault of the backend's
  readFailed,    // the backend closed the feed, or a read failed
  decodeFailed,  // a message was not a tick
};

// How the feed ended, by value: what the last read found (none after a
// message that did not decode) and the close frame's status code.
struct FeedStop {
  FeedEnd end = FeedEnd::closedByRun;
  FeedReadEnd read = FeedReadEnd::none;
  unsigned closeCode = 0;
  std::string_view error;  // in words; empty for closedByRun
};

// One XAUUSD tick as the reader counted it.
struct GoldTick {
  std::int64_t count = 0;  // its number among the feed's XAUUSD ticks, from 1
  const MarketTick& tick;
  // Bid minus the previous XAUUSD tick's bid; none while that was not positive.
  std::optional<double> bidChange;
};

struct Report {
  virtual ~Report() = default;

  virtual void runBegun() {}
  virtual void stageBegun(RunStage) {}
  virtual void stageEnded(RunStage, const StageRecord&) {}

  // The feed. firstMessage, feedMessage, goldTick, feedBatchEnded and
  // feedEnded come from the reader's thread. The ticks of one socket read are
  // counted in the tally together, and feedBatchEnded comes while the
  // tally's lock is held for that: a report lets the lines of the batch out
  // there, so each tick's line is out before a verdict that counts it, and
  // no line of a tick the verdict did not count is ever out.
  virtual void windowOpened(std::chrono::milliseconds) {}  // its real length
  virtual void firstMessage(const MarketTick&) {}
  virtual void feedMessage(const MarketTick&) {}  // every decoded message, any symbol
  virtual void goldTick(const GoldTick&) {}
  // The reader has handled every message of what the socket delivered and
  // is about to read it again, perhaps to wait, or it ends: one call per
  // socket read, none once the verdict has counted.
  virtual void feedBatchEnded() {}
  virtual void feedEnded(FeedEnd, std::string_view /*error*/) {}
  // The same end with its cause as values; tells feedEnded unless overridden.
  virtual void feedStopped(const FeedStop& stop) { feedEnded(stop.end, stop.error); }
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
