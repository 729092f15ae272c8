// The failures the demo backend can play, one at a time, each named by its
// command-line flag and described by what the checker then reports.
#pragma once

#include <span>
#include <string_view>

namespace quotecheck::backend {

enum class Scenario {
  Normal,
  HealthSilent,
  LoginSilent,
  LoginDown,
  LoginRejected,
  FeedRefused,
  MarketClosed,
  NoXauusd,
  CoarseThrottle,
  MalformedTick,
  StaleTicks,
  EmptyTickFile,
  DropAfter,
  CloseAfter,
  Flood,
  TicksAhead,
  MillisecondTicks,
  Flap,
  SilentFeedWithTicks,
  FrozenAfter,
  SpikeEvery,
  SpreadTimes,
  StampsBackwards,
  Realistic,
};

struct ScenarioFlag {
  Scenario scenario;
  std::string_view name;      // the flag without its dashes, as the start line shows it
  std::string_view argument;  // "N" or "K" when the flag takes a number, else empty
  std::string_view help;      // what the checker reports
};

// Every scenario but Normal, in the order --help lists them.
std::span<const ScenarioFlag> scenarioFlags();

// "normal" or the flag's name.
std::string_view scenarioName(Scenario scenario);

// Whether the market runs (and stores the XAUUSD ticks it publishes).
bool marketRuns(Scenario scenario);

// Whether today's tick file gets written at all: not when the market is shut
// or publishes no XAUUSD tick.
bool writesTickFile(Scenario scenario);

}  // namespace quotecheck::backend
