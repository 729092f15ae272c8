/*
 * Keeps the last hour of ticks in a ring of kHistoryMinutes slots, indexed by minute modulo their
 * count, plus the latest tick and the latest long wait, all as relaxed atomics. The single feed
 * thread writes through recordTickInHistory inside a WriteSection that keeps the sequence count
 * odd while it writes. viewTickHistory copies every field and starts again if the count was odd or
 * moved, which gives a snapshot of one moment. minuteRows turns such a snapshot into displayed
 * rows, working out the quote's age for minutes without ticks. startTickHistory must run first so
 * the first wait counts from the start.
 */
#include "exporter/tick_history.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace quotecheck {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

double secondsOf(std::chrono::milliseconds length) {
  return std::chrono::duration<double>(length).count();
}

// The writer's side of the sequence count: odd while it writes.
struct WriteSection {
  // The release fence after the odd store keeps the data stores that follow from becoming visible
  // before it. A reader that copied any new value therefore sees a changed count in its final
  // check.
  explicit WriteSection(TickHistory& h) : history(h), begun(h.sequence.load(kRelaxed)) {
    history.sequence.store(begun + 1, kRelaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
  // The even count, stored with release, publishes every data store of the tick before a reader
  // can accept a copy.
  ~WriteSection() { history.sequence.store(begun + 2, std::memory_order_release); }
  TickHistory& history;
  std::uint64_t begun;
};

}  // namespace

std::int64_t minuteOf(double when, std::chrono::milliseconds minuteLength) {
  // floor rounds toward minus infinity: 125.0 s with a 60 s minute gives minute 2.
  return static_cast<std::int64_t>(std::floor(when / secondsOf(minuteLength)));
}

void startTickHistory(TickHistory& history, double startedAt, Clock::time_point steadyNow) {
  history.startedAt.store(startedAt, kRelaxed);
  history.lastTickAt.store(startedAt, kRelaxed);
  // lastTickAt and lastTickSteady start at the start time, so the first tick's wait and the first
  // minute's firstWaitFrom count from the start. Waits are measured on the steady clock, so a
  // wall-clock step leaves them unchanged.
  history.lastTickSteady.store(steadyNow.time_since_epoch().count(), kRelaxed);
}

void recordTickInHistory(TickHistory& history, const MarketTick& tick, double receivedAt,
                         Clock::time_point receivedSteady, std::uint64_t otherMessages) {
  // Read before the section: only this thread writes them.
  const double previousAt = history.lastTickAt.load(kRelaxed);
  const Clock::time_point previousSteady{Clock::duration(history.lastTickSteady.load(kRelaxed))};
  const double wait = std::chrono::duration<double>(receivedSteady - previousSteady).count();
  const std::uint64_t otherSincePrevious =
      otherMessages - history.otherMessagesAtLastTick.load(kRelaxed);
  const std::int64_t minute = minuteOf(receivedAt, history.minuteLength);
  TickHistory::Minute& slot = history.minutes[static_cast<std::size_t>(minute) % kHistoryMinutes];
  std::array<std::uint64_t, kLpKept / 8> lpWords{};
  // The LP is cut to at most kLpKept bytes at a character's start and copied into zeroed words, so
  // it can be stored as eight atomic words; bytes past lpSize stay zero.
  const std::size_t lpSize = utf8CutSize(tick.LP, kLpKept);
  std::memcpy(lpWords.data(), tick.LP.data(), lpSize);

  WriteSection section(history);
  // A slot still holding a minute an hour or more old is taken over: its counts are reset, and the
  // previous receipt becomes where the wait for this minute's first tick began.
  if (slot.minute.load(kRelaxed) != minute) {
    slot.minute.store(minute, kRelaxed);
    slot.ticks.store(0, kRelaxed);
    slot.longestWait.store(0, kRelaxed);
    slot.firstWaitFrom.store(previousAt, kRelaxed);
  }
  // A plain load and store rather than fetch_add, because only the feed thread writes, so no
  // locked instruction is needed.
  slot.ticks.store(slot.ticks.load(kRelaxed) + 1, kRelaxed);
  slot.longestWait.store(std::max(slot.longestWait.load(kRelaxed), wait), kRelaxed);
  slot.lastTick.store(receivedAt, kRelaxed);
  history.ticks.store(history.ticks.load(kRelaxed) + 1, kRelaxed);
  history.bid.store(tick.Bid, kRelaxed);
  history.ask.store(tick.Ask, kRelaxed);
  history.spread.store(tick.Spread, kRelaxed);
  history.stamp.store(tick.Timestamp, kRelaxed);
  history.received.store(receivedAt, kRelaxed);
  for (std::size_t i = 0; i < lpWords.size(); ++i) history.lp[i].store(lpWords[i], kRelaxed);
  history.lpSize.store(lpSize, kRelaxed);
  // With a 60 s longWait, a 75 s wait is recorded; each later wait of 60 s or more replaces it.
  if (wait >= secondsOf(history.longWait)) {
    history.longWaitEndedAt.store(receivedAt, kRelaxed);
    history.longWaitSeconds.store(wait, kRelaxed);
    history.longWaitOtherMessages.store(otherSincePrevious, kRelaxed);
  }
  // These are updated last because their previous values were read before the section began.
  history.lastTickAt.store(receivedAt, kRelaxed);
  history.lastTickSteady.store(receivedSteady.time_since_epoch().count(), kRelaxed);
  history.otherMessagesAtLastTick.store(otherMessages, kRelaxed);
}

TickHistoryView viewTickHistory(const TickHistory& history) {
  TickHistoryView view;
  for (;;) {
    const std::uint64_t begun = history.sequence.load(std::memory_order_acquire);
    if (begun % 2 == 1) {
      // An odd count means the writer is midway through a tick; the copy waits and starts again.
      std::this_thread::yield();  // a tick is being written: a few stores
      continue;
    }
    for (std::size_t i = 0; i < kHistoryMinutes; ++i) {
      const TickHistory::Minute& from = history.minutes[i];
      view.minutes[i] = {from.minute.load(kRelaxed), from.ticks.load(kRelaxed),
                         from.longestWait.load(kRelaxed), from.firstWaitFrom.load(kRelaxed),
                         from.lastTick.load(kRelaxed)};
    }
    view.ticks = history.ticks.load(kRelaxed);
    LatestTick latest;
    latest.bid = history.bid.load(kRelaxed);
    latest.ask = history.ask.load(kRelaxed);
    latest.spread = history.spread.load(kRelaxed);
    latest.stamp = history.stamp.load(kRelaxed);
    latest.received = history.received.load(kRelaxed);
    std::array<std::uint64_t, kLpKept / 8> lpWords{};
    for (std::size_t i = 0; i < lpWords.size(); ++i) lpWords[i] = history.lp[i].load(kRelaxed);
    std::memcpy(latest.lp.data(), lpWords.data(), kLpKept);
    // The min keeps the string_view inside the 64-byte array whatever size was read.
    latest.lpSize = std::min(history.lpSize.load(kRelaxed), kLpKept);
    view.startedAt = history.startedAt.load(kRelaxed);
    view.lastTickAt = history.lastTickAt.load(kRelaxed);
    view.lastTickSteady = Clock::time_point(Clock::duration(history.lastTickSteady.load(kRelaxed)));
    view.otherMessagesAtLastTick = history.otherMessagesAtLastTick.load(kRelaxed);
    view.longWait = {history.longWaitEndedAt.load(kRelaxed), history.longWaitSeconds.load(kRelaxed),
                     history.longWaitOtherMessages.load(kRelaxed)};
    // The acquire fence orders all the relaxed loads above before the count is read again. If a
    // tick was written during the copy, the count differs and the whole copy is repeated.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (history.sequence.load(kRelaxed) != begun) continue;
    // `latest` stays empty until at least one tick has been recorded.
    if (view.ticks > 0) view.latest = latest;
    return view;
  }
}

MinuteRows minuteRows(const TickHistoryView& view, std::chrono::milliseconds minuteLength,
                      std::int64_t lastMinute, double until) {
  const double length = secondsOf(minuteLength);
  // For lastMinute 1000 the rows cover minutes 941 to 1000.
  const std::int64_t firstMinute = lastMinute - static_cast<std::int64_t>(kHistoryMinutes) + 1;
  auto bucket = [&](std::int64_t minute) -> const MinuteTicks* {
    const MinuteTicks& m = view.minutes[static_cast<std::size_t>(minute) % kHistoryMinutes];
    // A slot counts only if it holds exactly this minute and has ticks; a slot left over from an
    // hour earlier reads as empty.
    return m.minute == minute && m.ticks > 0 ? &m : nullptr;
  };
  // The latest receipt before the first minute shown: the wait for the first
  // tick after it began there. Without a tick since, the latest of all.
  double latestTick = view.lastTickAt;
  std::optional<std::int64_t> firstTicked;
  for (const MinuteTicks& m : view.minutes)
    if (m.minute >= firstMinute && m.ticks > 0 && (!firstTicked || m.minute < *firstTicked))
      firstTicked = m.minute;
  // Minutes before the earliest shown minute that has ticks measure their age from that minute's
  // firstWaitFrom, which is the receipt just before it. If no shown minute has ticks, the age runs
  // from lastTickAt.
  if (firstTicked) latestTick = bucket(*firstTicked)->firstWaitFrom;
  MinuteRows rows;
  for (std::size_t i = 0; i < kHistoryMinutes; ++i) {
    const std::int64_t minute = firstMinute + static_cast<std::int64_t>(i);
    MinuteRow& row = rows[i];
    row.start = static_cast<double>(minute) * length;
    // The last row ends at `until` rather than at the minute's end, so its age is the age now.
    const double end = std::min(row.start + length, until);
    // Rows ending at or before the start keep maxQuoteAge empty.
    if (end <= view.startedAt) continue;  // before the start: nothing known
    double age = 0;
    if (const MinuteTicks* m = bucket(minute)) {
      row.ticks = m->ticks;
      age = m->longestWait;
      latestTick = m->lastTick;
    }
    // The age is the larger of the longest wait that ended in the minute and the wait still open
    // at its end. For example, with the last tick at 100 s and no ticks in 120–180 s, the age is
    // 180 − 100 = 80 s.
    row.maxQuoteAge = std::max({age, end - latestTick, 0.0});
  }
  return rows;
}

}  // namespace quotecheck
