// The backend's daily tick file: where it lies and what one reading of it
// shows.
#pragma once

#include "base/clock.hpp"
#include "json/market_tick.hpp"
#include "tickfiles/tick_file_failure.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quotecheck {

// Below the backend's root: <root>/data/ticks/XAUUSD/YYYY-MM-DD.json.
inline constexpr std::string_view kTickDirectory = "data/ticks/XAUUSD";

// The directory of the daily files below the backend's root `root`.
std::string tickDirectory(std::string_view root);

// How the run looks at the file; quotecheck's values are in run/constants.hpp.
struct TickFileSettings {
  std::string directory;  // holds YYYY-MM-DD.json (tickDirectory of the backend's root)
  std::chrono::milliseconds passInterval{0};
  int passes = 0;
  // The local date whose file is looked at; empty: today's, taken as the
  // look begins. Whoever writes the file as well names the date once here.
  std::string date;
};

// What one reading of the day's file showed.
struct TickFileFinding {
  std::string date;  // the local date the file is named after, YYYY-MM-DD
  // Why the file was not read; none when it was. Nothing is read until a
  // reading says otherwise.
  TickFileFailure failure = TickFileFailure::missing;
  std::int64_t tickCount = 0;
  MarketTick latest;            // the last tick, when there is one
  std::uint64_t sizeBytes = 0;  // when read: the file's size as it was opened
};

// The file of the local date `date` in `directory`.
std::string tickFilePath(std::string_view directory, std::string_view date);

// Reads the file of the local date `date` in `directory` once; gives up
// (failure `cut`) once `deadline` passes.
TickFileFinding findTicks(std::string_view directory, const std::string& date,
                          Clock::time_point deadline);

// Reads the file of today's local date in `directory` once.
TickFileFinding findTodaysTicks(std::string_view directory,
                                Clock::time_point deadline = Clock::time_point::max());

}  // namespace quotecheck
