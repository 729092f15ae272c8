// The backend's daily tick file: a watch (when the feed could not be opened)
// and a one-time check (after a window without XAUUSD ticks).
#pragma once

#include <chrono>
#include <string>

namespace quotecheck {

// The run's values come from app/constants.hpp; tests pass their own.
struct TickFileSettings {
  std::string root;  // holds YYYY-MM-DD.json
  std::chrono::milliseconds passInterval{0};
  int passes = 0;
};

void monitorTickFiles(const TickFileSettings& settings);
void checkTickFiles(const TickFileSettings& settings);

}  // namespace quotecheck
