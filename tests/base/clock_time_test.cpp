#include "base/clock_time.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace quotecheck {
namespace {

// Sets TZ for one test and puts the previous zone back afterwards.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

struct ClockCase {
  const char* zone;
  std::int64_t seconds;
  const char* want;
};

const ClockCase clockCases[] = {
    {"UTC0", 0, "00:00:00"},
    {"UTC0", 1765771200, "04:00:00"},
    {"UTC0", 1765771199, "03:59:59"},
    {"UTC0", -1, "23:59:59"},
    {"UTC0", 1765771200000, "16:00:00"},  // milliseconds read as seconds: a far-off moment
    {"UTC0", 60000000000000000, "10:40:00"},
    {"<+0530>-5:30", 0, "05:30:00"},
    {"<+0530>-5:30", 1765771200, "09:30:00"},
    {"EST5EDT,M3.2.0,M11.1.0", 0, "19:00:00"},           // winter: five hours behind
    {"EST5EDT,M3.2.0,M11.1.0", 1750000000, "11:06:40"},  // summer: four hours behind
    // Moments whose year the C library cannot hold.
    {"UTC0", int64Max, "--:--:--"},
    {"UTC0", int64Min, "--:--:--"},
    {"UTC0", 100000000000000000, "--:--:--"},
    {"UTC0", -100000000000000000, "--:--:--"},
    {"<+0530>-5:30", int64Max, "--:--:--"},
};

class ClockTime : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockTime, ShowsTheLocalTimeOfDay) {
  ZoneGuard zone(GetParam().zone);
  EXPECT_EQ(clockTime(GetParam().seconds), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockTime, testing::ValuesIn(clockCases));

// The cache answers as clockTime does for any run of seconds, the unshowable
// ones and a repeated zero (its empty start state) included.
TEST(CachedClockTime, AnswersAsClockTime) {
  ZoneGuard zone("<+0530>-5:30");
  ClockTimeCache cache;
  for (std::int64_t seconds :
       {std::int64_t{0}, std::int64_t{0}, std::int64_t{1}, std::int64_t{1}, int64Max,
        std::int64_t{1765771200}, std::int64_t{1765771200}, int64Min, std::int64_t{0}}) {
    EXPECT_EQ(cachedClockTime(cache, seconds), clockTime(seconds)) << seconds;
  }
}

}  // namespace
}  // namespace quotecheck
