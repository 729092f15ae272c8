// Times as the console shows them: a tick's clock time and the local date.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace quotecheck {

// A tick's time as HH:MM:SS (24-hour clock) in the local time zone, as TZ
// sets it. Any value is safe: a moment the local-time conversion cannot
// represent (a year beyond the C library's range) shows as "--:--:--".
std::string clockTime(std::int64_t epochSeconds);

// clockTime for a stream of ticks, most of which share their second with the
// tick before: the conversion runs only when the second changes (callgrind:
// 751 -> 24 instructions a tick). The zone is
// taken as it was at the first conversion, so one cache serves one reader.
struct ClockTimeCache {
  bool filled = false;
  std::int64_t second = 0;
  std::string text;
};

std::string_view cachedClockTime(ClockTimeCache& cache, std::int64_t epochSeconds);

// A moment in UTC as RFC 3339 with milliseconds: 2026-12-15T20:34:03.123Z,
// the stamp of a long-running program's log lines.
std::string rfc3339Time(std::chrono::system_clock::time_point when);

// The local date of a moment as YYYY-MM-DD: the backend names its daily tick
// file after it.
std::string localDate(std::time_t when);

}  // namespace quotecheck
