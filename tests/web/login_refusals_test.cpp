// Refused web logins as the log tells them, at moments the test gives: the
// first at once, the rest of its window in one line with their count, and at
// once again after a quiet window.
#include <gtest/gtest.h>

#include "web/login_refusals.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;

TEST(LoginRefusals, TheFirstIsToldAtOnceTheRestOnceAWindow) {
  LoginRefusals refusals;
  EXPECT_EQ(refusals.window, 60s);
  const Clock::time_point t0{std::chrono::hours(100)};
  EXPECT_EQ(noteLoginRefused(refusals, t0, "10.0.0.1"),
            "web login refused from 10.0.0.1 (wrong user or password); more within 60 s are "
            "counted in one line");
  EXPECT_EQ(refusals.windowEnd, t0 + 60s);
  for (int i = 0; i < 500; ++i)
    EXPECT_EQ(noteLoginRefused(refusals, t0 + 1s + i * 10ms, i % 2 ? "10.0.0.2" : "10.0.0.3"), "");
  EXPECT_EQ(endLoginRefusalWindow(refusals),
            "web login refused 500 more times in 60 s, the latest from 10.0.0.2");
  // A flood goes on: the next window counts too, and ends with its line.
  EXPECT_EQ(refusals.windowEnd, t0 + 120s);
  EXPECT_EQ(noteLoginRefused(refusals, t0 + 70s, "10.0.0.4"), "");
  EXPECT_EQ(endLoginRefusalWindow(refusals),
            "web login refused 1 more time in 60 s, the latest from 10.0.0.4");
  // A quiet window closes it: the next refusal is told at once.
  EXPECT_EQ(endLoginRefusalWindow(refusals), "");
  EXPECT_FALSE(refusals.counting);
  EXPECT_NE(noteLoginRefused(refusals, t0 + 300s, "10.0.0.5"), "");
  EXPECT_EQ(refusals.windowEnd, t0 + 360s);
}

}  // namespace
}  // namespace quotecheck
