#include "scenarios.hpp"

#include <array>

namespace quotecheck::backend {
namespace {

// Each help text is one line of --help: what quotecheck prints when run
// against the scenario.
constexpr std::array<ScenarioFlag, 23> kFlags = {{
    {Scenario::HealthSilent, "health-silent", "",
     R"(health never answered: "Server not running" at 10 s, exit 1)"},
    {Scenario::LoginSilent, "login-silent", "",
     R"(login never answered: "Login endpoint not responding", 10 s)"},
    {Scenario::LoginDown, "login-down", "",
     R"(login answers 500, passed over silently: the feed's 401)"},
    {Scenario::LoginRejected, "login-rejected", "",
     R"(login answers 401: no "Auth token acquired", the feed's 401)"},
    {Scenario::FeedRefused, "feed-refused", "",
     R"(the feed upgrade answers 503: "WebSocket connection failed")"},
    {Scenario::MarketClosed, "market-closed", "",
     R"(feed sends nothing: empty verdict, "No tick file for today")"},
    {Scenario::NoXauusd, "no-xauusd", "",
     R"(other symbols only: empty verdict, "No tick file for today")"},
    {Scenario::CoarseThrottle, "coarse-throttle", "",
     R"(nothing passes the throttle: empty verdict, no tick file)"},
    {Scenario::MalformedTick, "malformed-tick", "",
     R"(XAUUSD bid as a string: read error, "closed unexpectedly")"},
    {Scenario::StaleTicks, "stale-ticks", "",
     R"(feed silent, file holds ticks from hours ago: "Latest tick")"},
    {Scenario::EmptyTickFile, "empty-tick-file", "",
     R"(feed silent, today's file holds []: "Found 0 ticks")"},
    {Scenario::DropAfter, "drop-after", "N",
     R"(feed dropped after N s: read error, "closed unexpectedly")"},
    {Scenario::CloseAfter, "close-after", "N",
     R"(closed (1001) after N s: read error, "closed unexpectedly")"},
    {Scenario::Flood, "flood", "N",
     R"(N XAUUSD ticks at once, then close 1000: N lines, read error)"},
    {Scenario::TicksAhead, "ticks-ahead", "N",
     R"(ticks dated N s ahead: as normal; check_quotecheck says so)"},
    {Scenario::MillisecondTicks, "millisecond-ticks", "",
     R"(timestamps in ms: as normal; check_quotecheck says so)"},
    {Scenario::Flap, "flap", "N", R"(each feed ends after N s, closed (1001) or dropped by turns)"},
    {Scenario::SilentFeedWithTicks, "silent-feed-with-ticks", "",
     R"(feed silent, today's file grows: "Latest tick")"},
    // The price faults: quotecheck shows their ticks as any others; the
    // quote judge finds them.
    {Scenario::FrozenAfter, "frozen-after", "N",
     R"(XAUUSD price stands still after N s, ticks go on: as normal)"},
    {Scenario::SpikeEvery, "spike-every", "N",
     R"(every N-th XAUUSD tick 10% high, the next back: as normal)"},
    {Scenario::SpreadTimes, "spread-times", "K",
     R"(XAUUSD spread K times wider after a minute: as normal)"},
    {Scenario::StampsBackwards, "stamps-backwards", "",
     R"(stamps run backwards, one second a second: as normal)"},
    {Scenario::Realistic, "realistic", "",
     R"(a healthy day: quiet spells, pauses, 3x spread, 0.6% jump)"},
}};

}  // namespace

std::span<const ScenarioFlag> scenarioFlags() {
  return kFlags;
}

std::string_view scenarioName(Scenario scenario) {
  for (const ScenarioFlag& flag : kFlags)
    if (flag.scenario == scenario) return flag.name;
  return "normal";
}

bool marketRuns(Scenario scenario) {
  switch (scenario) {
    case Scenario::MarketClosed:
    case Scenario::StaleTicks:
    case Scenario::EmptyTickFile:
    case Scenario::Flood:
      return false;
    default:
      return true;
  }
}

bool writesTickFile(Scenario scenario) {
  switch (scenario) {
    case Scenario::MarketClosed:
    case Scenario::Flood:
    case Scenario::NoXauusd:
    case Scenario::CoarseThrottle:
      return false;
    default:
      return true;
  }
}

}  // namespace quotecheck::backend
