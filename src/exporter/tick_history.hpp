// The last hour of XAUUSD ticks minute by minute, the latest tick whole and
// the latest long wait for one: written by the feed thread on every tick
// without a lock, a locked instruction or an allocation (a sequence count
// tells a reader that caught a tick half written to read again), and read
// whole, as of one moment, by the status page, the status JSON and the log's
// watch.
#pragma once

#include "base/clock.hpp"
#include "json/market_tick.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quotecheck {

inline constexpr std::size_t kHistoryMinutes = 60;
// The LP's first bytes are kept (cut at a character's start): a provider's
// name, never a message's worth.
inline constexpr std::size_t kLpKept = 64;

// One minute as read.
struct MinuteTicks {
  std::int64_t minute = -1;  // receipt time / minute length, rounded down; -1: never used
  std::uint64_t ticks = 0;
  double longestWait = 0;  // seconds: the longest wait for a tick that ended in the minute
  double firstWaitFrom =
      0;                // when the wait for its first tick began: the tick before, or the start
  double lastTick = 0;  // receipt of its last tick
};

struct LatestTick {
  double bid = 0;
  double ask = 0;
  double spread = 0;
  std::int64_t stamp = 0;  // the tick's own timestamp
  double received = 0;     // seconds since the epoch
  std::array<char, kLpKept> lp{};
  std::size_t lpSize = 0;
  std::string_view lpText() const { return {lp.data(), lpSize}; }
};

// The latest wait between two ticks (or from the start to the first) of at
// least the history's `longWait`: a silence, once it is over.
struct LongWait {
  double endedAt = 0;  // receipt of the tick that ended it; 0: none yet
  double seconds = 0;
  std::uint64_t otherMessages = 0;  // messages of other symbols meanwhile
};

struct TickHistoryView {
  std::array<MinuteTicks, kHistoryMinutes> minutes{};  // by minute % kHistoryMinutes
  std::uint64_t ticks = 0;
  std::optional<LatestTick> latest;
  double startedAt = 0;   // seconds since the epoch
  double lastTickAt = 0;  // the latest receipt; the start until a tick came
  Clock::time_point lastTickSteady{};
  std::uint64_t otherMessagesAtLastTick = 0;  // other symbols' messages until then
  LongWait longWait;
};

struct TickHistory {
  // Set before the feed thread starts.
  std::chrono::milliseconds minuteLength{60000};
  std::chrono::milliseconds longWait{60000};

  // Odd while the feed thread writes.
  std::atomic<std::uint64_t> sequence{0};
  struct Minute {
    std::atomic<std::int64_t> minute{-1};
    std::atomic<std::uint64_t> ticks{0};
    std::atomic<double> longestWait{0};
    std::atomic<double> firstWaitFrom{0};
    std::atomic<double> lastTick{0};
  };
  std::array<Minute, kHistoryMinutes> minutes{};
  std::atomic<std::uint64_t> ticks{0};
  std::atomic<double> bid{0}, ask{0}, spread{0}, received{0};
  std::atomic<std::int64_t> stamp{0};
  std::array<std::atomic<std::uint64_t>, kLpKept / 8> lp{};
  std::atomic<std::size_t> lpSize{0};
  std::atomic<double> startedAt{0};
  std::atomic<double> lastTickAt{0};
  std::atomic<Clock::rep> lastTickSteady{0};
  std::atomic<std::uint64_t> otherMessagesAtLastTick{0};
  std::atomic<double> longWaitEndedAt{0}, longWaitSeconds{0};
  std::atomic<std::uint64_t> longWaitOtherMessages{0};
};

// Before the feed thread starts: the waits count from here.
void startTickHistory(TickHistory& history, double startedAt, Clock::time_point steadyNow);

// The feed thread's: one XAUUSD tick received at `receivedAt` (seconds since
// the epoch) and `receivedSteady`, with `otherMessages` messages of other
// symbols read so far.
void recordTickInHistory(TickHistory& history, const MarketTick& tick, double receivedAt,
                         Clock::time_point receivedSteady, std::uint64_t otherMessages);

TickHistoryView viewTickHistory(const TickHistory& history);

// One minute as the chart, the status JSON and the summary show it.
struct MinuteRow {
  double start = 0;  // seconds since the epoch
  std::uint64_t ticks = 0;
  // The oldest the latest quote grew within the minute (up to `until` in the
  // last): the longest wait for a tick, ended or not. None before the start.
  std::optional<double> maxQuoteAge;
};

using MinuteRows = std::array<MinuteRow, kHistoryMinutes>;

// The kHistoryMinutes minutes up to and including `lastMinute`, oldest
// first; the ages of the last run to `until`.
MinuteRows minuteRows(const TickHistoryView& view, std::chrono::milliseconds minuteLength,
                      std::int64_t lastMinute, double until);

// The minute that holds `when` (seconds since the epoch).
std::int64_t minuteOf(double when, std::chrono::milliseconds minuteLength);

}  // namespace quotecheck
