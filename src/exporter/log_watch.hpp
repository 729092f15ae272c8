// What the log tells as time passes, besides the feed's own lines: the
// market's opens and closes, a silence of XAUUSD and its end, and a summary
// every quarter hour. One thread, woken at each moment it has something to
// say; what it says is worked out by the functions below from the moment
// they are given, so that tests give any moment.
#pragma once

#include "exporter/exporter_defaults.hpp"
#include "exporter/exporter_metrics.hpp"
#include "market/market_clock.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quotecheck {

struct LogWatchSettings {
  std::chrono::milliseconds silenceAfter = kSilenceAfter;
  std::chrono::milliseconds summaryInterval = kSummaryInterval;  // at most kHistoryMinutes minutes
  std::chrono::milliseconds minuteLength = kMinuteLength;
  std::chrono::milliseconds silencePoll = kSilencePoll;
};

// Silence: "no XAUUSD for 60 s while N other messages came", once, and a
// line when a tick comes again.
struct SilenceWatch {
  bool told = false;              // the current silence was told
  Clock::time_point toldAfter{};  // the tick it followed
  double endTold = 0;             // the long wait whose end was told last
};

// Appends the lines due at `now`; `otherMessages` is the count of other
// symbols' messages read so far.
void watchSilence(SilenceWatch& watch, const TickHistoryView& ticks, std::uint64_t otherMessages,
                  Clock::time_point now, std::chrono::milliseconds silenceAfter,
                  std::vector<std::string>& lines);

// The next summary's moment after `now`: the next multiple of the interval
// since the epoch (a quarter hour: :00, :15, :30, :45).
double nextSummaryAt(double now, std::chrono::milliseconds interval);

// The summary of [from, to): "last 15 min: 3598 XAUUSD ticks, longest gap
// 1.4 s, 2 feed sessions ended (1 failed), feed open".
std::string summaryLine(const TickHistoryView& ticks, const SessionsView& feed,
                        std::chrono::milliseconds minuteLength, double from, double to);

// The market's open or close since the state before: its line, else empty.
std::string watchMarket(std::optional<MarketState>& before, const MarketClock& clock,
                        SysSeconds now);

struct LogWatch {
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
};

struct LogWatchInputs {
  const TickHistory& ticks;
  const QuoteMetrics& quotes;
  const SessionHistory& sessions;
  const MarketClock* market = nullptr;  // none, or one that never closes: no market lines
  LogWatchSettings settings;
  std::function<void(std::string_view)> note;
};

// Runs until stopLogWatch; once that returns, it writes no more.
void runLogWatch(LogWatch& watch, const LogWatchInputs& inputs);
void stopLogWatch(LogWatch& watch);

}  // namespace quotecheck
