// Refused web logins told in the log without letting a password guesser fill
// it: the first refusal at once, then at most one line a window, with the
// count of those held back.
#pragma once

#include "base/clock.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quotecheck {

// One line a minute at most, as a person reading the log during an attack
// can still follow it; a scrape with a wrong password every 15 s adds one
// line a minute, not four.
inline constexpr std::chrono::milliseconds kLoginRefusalWindow{60000};

struct LoginRefusals {
  std::chrono::milliseconds window = kLoginRefusalWindow;
  bool counting = false;  // a window runs: refusals are counted, not told
  Clock::time_point windowEnd{};
  std::uint64_t heldBack = 0;  // refusals counted in this window
  std::string latestFrom;      // the client address of the latest
};

// A refusal of credentials from `from` (a client address) at `now`: the line
// to log at once, or empty while a window counts it. The first one opens a
// window.
std::string noteLoginRefused(LoginRefusals& refusals, Clock::time_point now, std::string_view from);

// At the window's end: the line with the count held back, and the next
// window opened; empty, and no window, when none came.
std::string endLoginRefusalWindow(LoginRefusals& refusals);

}  // namespace quotecheck
