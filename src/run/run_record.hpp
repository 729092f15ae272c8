// What one run found, as plain values beside its console report: what a
// monitoring plugin or a metrics file is made from. It never holds the token;
// whether one came is login.ok.
#pragma once

#include "json/market_tick.hpp"
#include "net/feed_end.hpp"
#include "run/run_stage.hpp"
#include "run/window_end.hpp"
#include "run/window_quality.hpp"
#include "tickfiles/tick_files.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

namespace quotecheck {

struct RunRecord {
  StageRecord health;   // any HTTP answer counts
  StageRecord login;    // ok: a token was obtained
  StageRecord connect;  // the feed's opening handshake

  WindowEnd windowEnd = WindowEnd::feedNeverOpened;
  Seconds windowLength{0};                              // how long the window really ran
  std::chrono::system_clock::time_point windowEndedAt;  // for the age of the latest tick
  std::optional<FeedEnd> feedEnd;  // when the feed ended during the window, how

  std::int64_t tickCount = 0;     // XAUUSD ticks
  std::int64_t feedMessages = 0;  // every data message, any symbol
  std::optional<MarketTick> latestTick;
  std::optional<Seconds> firstTickDelay;  // from the feed opening to the first XAUUSD tick
  std::optional<Seconds> longestTickGap;  // between two XAUUSD ticks, from the second on

  // What the quote judge found over the window, when the run was asked to
  // judge (RunConfig::quoteJudge) and a window ran.
  std::optional<WindowQuality> quality;

  std::optional<TickFileFinding> tickFile;  // when the tick file was looked at

  std::optional<RunStage> cutAt;  // where the run's deadline stopped it, if it did
};

}  // namespace quotecheck
