#include "base/clock_time.hpp"

#include <cstdio>
#include <ctime>
#include <limits>

namespace quotecheck {

namespace {
// Shown for a moment the local-time conversion cannot represent (a year
// beyond what the C library handles); keeps the HH:MM:SS width.
constexpr const char* unrepresentable = "--:--:--";

bool twoDigits(int v) {
  return v >= 0 && v <= 99;
}
}  // namespace

std::string clockTime(std::int64_t epochSeconds) {
  if constexpr (sizeof(std::time_t) < sizeof(std::int64_t)) {
    if (epochSeconds < std::numeric_limits<std::time_t>::min() ||
        epochSeconds > std::numeric_limits<std::time_t>::max()) {
      return unrepresentable;
    }
  }
  std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr || !twoDigits(local.tm_hour) || !twoDigits(local.tm_min) ||
      !twoDigits(local.tm_sec)) {
    return unrepresentable;
  }
  char text[8] = {
      static_cast<char>('0' + local.tm_hour / 10), static_cast<char>('0' + local.tm_hour % 10), ':',
      static_cast<char>('0' + local.tm_min / 10),  static_cast<char>('0' + local.tm_min % 10),  ':',
      static_cast<char>('0' + local.tm_sec / 10),  static_cast<char>('0' + local.tm_sec % 10),
  };
  return std::string(text, sizeof text);
}

std::string_view cachedClockTime(ClockTimeCache& cache, std::int64_t epochSeconds) {
  if (!cache.filled || cache.second != epochSeconds) {
    cache.text = clockTime(epochSeconds);
    cache.second = epochSeconds;
    cache.filled = true;
  }
  return cache.text;
}

std::string localDate(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[16] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::string rfc3339Time(std::chrono::system_clock::time_point when) {
  const auto sinceEpoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  const std::time_t seconds = static_cast<std::time_t>(sinceEpoch.count() / 1000);
  std::tm utc{};
  char text[40];
  if (gmtime_r(&seconds, &utc) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc) == 0)
    return "0000-00-00T00:00:00.000Z";
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(sinceEpoch.count() % 1000));
  return std::string(text) + millis;
}

}  // namespace quotecheck
