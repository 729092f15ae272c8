#include "exporter/log_watch.hpp"

#include "base/epoch_seconds.hpp"
#include "base/format.hpp"
#include "exporter/time_words.hpp"

#include <algorithm>
#include <cmath>

namespace quotecheck {

namespace {

// The longest sleep: a wall clock set anew (NTP, an operator) is noticed
// within it.
constexpr std::chrono::seconds kLongestSleep{60};

double seconds(std::chrono::milliseconds length) {
  return std::chrono::duration<double>(length).count();
}

std::uint64_t otherMessagesOf(const QuoteMetrics& quotes) {
  const std::uint64_t ticks = quotes.ticks.read();
  const std::uint64_t messages = quotes.messages.read();
  return messages > ticks ? messages - ticks : 0;
}

}  // namespace

void watchSilence(SilenceWatch& watch, const TickHistoryView& ticks, std::uint64_t otherMessages,
                  Clock::time_point now, std::chrono::milliseconds silenceAfter,
                  std::vector<std::string>& lines) {
  const LongWait& wait = ticks.longWait;
  if (wait.endedAt > watch.endTold) {
    lines.push_back(
        formatText("XAUUSD again after %.1f s without a tick, %d other messages meanwhile",
                   wait.seconds, wait.otherMessages));
    watch.endTold = wait.endedAt;
  }
  // A tick since the silence told: it is over, told above or (a tick a
  // hair short of the limit) not a silence at all.
  if (watch.told && ticks.lastTickSteady != watch.toldAfter) watch.told = false;
  if (!watch.told && now - ticks.lastTickSteady >= silenceAfter) {
    const std::uint64_t others = otherMessages >= ticks.otherMessagesAtLastTick
                                     ? otherMessages - ticks.otherMessagesAtLastTick
                                     : 0;
    lines.push_back(formatText("no XAUUSD for %v s while %d other messages came",
                               seconds(silenceAfter), others));
    watch.told = true;
    watch.toldAfter = ticks.lastTickSteady;
  }
}

double nextSummaryAt(double now, std::chrono::milliseconds interval) {
  const double step = seconds(interval);
  return (std::floor(now / step) + 1) * step;
}

std::string summaryLine(const TickHistoryView& ticks, const SessionsView& feed,
                        std::chrono::milliseconds minuteLength, double from, double to) {
  const MinuteRows rows = minuteRows(ticks, minuteLength, minuteOf(to, minuteLength) - 1, to);
  const double length = seconds(minuteLength);
  std::uint64_t count = 0;
  double longestGap = 0;
  for (const MinuteRow& row : rows) {
    if (row.start + length <= from || row.start >= to) continue;
    count += row.ticks;
    longestGap = std::max(longestGap, row.maxQuoteAge.value_or(0));
  }
  int ended = 0, failed = 0;
  for (const FeedSession& session : feed.sessions) {
    const double end = session.start + session.seconds;
    if (session.open || end < from || end >= to) continue;
    ++ended;
    if (sessionFailed(session)) ++failed;
  }
  return formatText(
      "last %s: %d XAUUSD tick%s, longest gap %s, %d feed session%s ended "
      "(%d failed), feed %s",
      lengthText(to - from), count, count == 1 ? "" : "s", lengthText(longestGap), ended,
      ended == 1 ? "" : "s", failed, kFeedStateNames[static_cast<std::size_t>(feed.state)]);
}

std::string watchMarket(std::optional<MarketState>& before, const MarketClock& clock,
                        SysSeconds now) {
  // Opens and closes only: the grace after an open is not a change of the
  // market's state.
  MarketState state = marketStateAt(clock, now, std::chrono::seconds(0));
  std::string line;
  if (before && state.open != before->open) line = marketChangeText(clock, state);
  before = std::move(state);
  return line;
}

void runLogWatch(LogWatch& watch, const LogWatchInputs& in) {
  const LogWatchSettings& settings = in.settings;
  SilenceWatch silence;
  std::optional<MarketState> market;
  double summaryFrom = viewTickHistory(in.ticks).startedAt;
  double summaryAt = nextSummaryAt(epochSecondsNow(), settings.summaryInterval);
  std::vector<std::string> lines;
  for (;;) {
    lines.clear();
    const double wall = epochSecondsNow();
    const auto now = Clock::now();
    const SysSeconds wallSeconds{
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
    if (in.market) {
      std::string line = watchMarket(market, *in.market, wallSeconds);
      if (!line.empty()) lines.push_back(std::move(line));
    }
    const TickHistoryView ticks = viewTickHistory(in.ticks);
    watchSilence(silence, ticks, otherMessagesOf(in.quotes), now, settings.silenceAfter, lines);
    // A wall clock set back by more than an interval: the next summary from now.
    if (summaryAt - wall > seconds(settings.summaryInterval))
      summaryAt = nextSummaryAt(wall, settings.summaryInterval);
    if (wall >= summaryAt) {
      lines.push_back(summaryLine(ticks, viewSessions(in.sessions, summaryAt),
                                  settings.minuteLength, summaryFrom, summaryAt));
      summaryFrom = summaryAt;
      summaryAt = nextSummaryAt(wall, settings.summaryInterval);
    }

    std::chrono::nanoseconds sleep = kLongestSleep;
    auto atMost = [&](std::chrono::nanoseconds wait) {
      sleep = std::clamp<std::chrono::nanoseconds>(wait, std::chrono::nanoseconds(0), sleep);
    };
    if (market && market->nextChange)
      atMost(*market->nextChange - std::chrono::system_clock::now() + std::chrono::milliseconds(1));
    atMost(silence.told ? std::chrono::nanoseconds(settings.silencePoll)
                        : ticks.lastTickSteady + settings.silenceAfter - now);
    atMost(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(summaryAt - wall) + std::chrono::milliseconds(1)));

    std::unique_lock guard(watch.lock);
    // Under the lock, so that nothing is written once the stop returned.
    if (watch.stopping) return;
    for (const std::string& line : lines) in.note(line);
    if (watch.wake.wait_for(guard, sleep, [&] { return watch.stopping; })) return;
  }
}

void stopLogWatch(LogWatch& watch) {
  {
    std::lock_guard guard(watch.lock);
    watch.stopping = true;
  }
  watch.wake.notify_all();
}

}  // namespace quotecheck
