#include "market/market_show.hpp"

#include "cli/command_line.hpp"

namespace quotecheck {

namespace {

// More changes than a year and a half of the default calendar holds.
constexpr int kMostShownChanges = 1000;

}  // namespace

std::string takeMarketHoursShow(MarketOptions& options, std::string_view value) {
  if (value.empty()) {
    options.showChanges = kDefaultShownChanges;
    return {};
  }
  const auto count = wholeNumberIn<int>(value, 1, kMostShownChanges);
  if (!count) return "=N needs a count of changes from 1 to 1000";
  options.showChanges = *count;
  return {};
}

std::string marketChangesText(const MarketClock& clock, SysSeconds now, int count) {
  // No grace here: the schedule alone.
  MarketState state = marketStateAt(clock, now, std::chrono::seconds(0));
  std::string text = marketTimeText(clock, now) + "  " + (state.open ? "open" : "closed") + " now";
  if (!state.open) text += " (" + state.reason + ")";
  text += '\n';
  for (int shown = 0; shown < count && state.nextChange; ++shown) {
    const SysSeconds change = *state.nextChange;
    state = marketStateAt(clock, change, std::chrono::seconds(0));
    text += marketTimeText(clock, change) + "  " +
            (state.open ? std::string("opens") : "closes (" + state.reason + ")") + '\n';
  }
  if (!state.nextChange && !clock.schedule.always) text += "no change within a year and a half\n";
  return text;
}

MarketHoursShow showMarketHours(const MarketOptions& options, SysSeconds now) {
  MarketHoursShow show;
  MarketClockLoad load = loadMarketClock(options.schedule);
  if (!load.clock) {
    show.error = load.error;
    return show;
  }
  show.text = marketScheduleText(options.schedule) + "\n";
  if (!load.note.empty()) show.text += load.note + "\n";
  show.text += marketChangesText(*load.clock, now, options.showChanges);
  return show;
}

}  // namespace quotecheck
