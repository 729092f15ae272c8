/*
 * Formats seconds since the epoch as a UTC timestamp, and a length of time as one unit or two
 * adjacent units, with whole seconds from a minute up.
 */
#include "exporter/time_words.hpp"

#include "base/format.hpp"

#include <cmath>
#include <ctime>

namespace quotecheck {

std::string utcText(double epochSeconds) {
  const std::time_t whole = static_cast<std::time_t>(std::floor(epochSeconds));
  std::tm utc{};
  // When gmtime_r cannot convert the time, for example because it is out of range, the result is
  // "?".
  if (!::gmtime_r(&whole, &utc)) return "?";
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

std::string lengthText(double seconds) {
  // Written as a negated test so that NaN is caught along with negatives; both become 0.
  if (!(seconds >= 0)) seconds = 0;
  if (seconds < 60) return formatText("%.1f s", seconds);
  // 252.4 rounds to 252 and gives "4 min 12 s"; 7200 gives "2 h" because the smaller unit is 0 and
  // is dropped.
  const long long whole = std::llround(seconds);
  auto pair = [](long long big, const char* bigUnit, long long small, const char* smallUnit) {
    return small == 0 ? formatText("%d %s", big, bigUnit)
                      : formatText("%d %s %d %s", big, bigUnit, small, smallUnit);
  };
  if (whole < 3600) return pair(whole / 60, "min", whole % 60, "s");
  if (whole < 86400) return pair(whole / 3600, "h", whole % 3600 / 60, "min");
  return pair(whole / 86400, "d", whole % 86400 / 3600, "h");
}

}  // namespace quotecheck
