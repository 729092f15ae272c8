// The backend's daily tick file: a watch (when the feed could not be opened)
// and a one-time check (after a window without XAUUSD ticks).
#pragma once

#include <chrono>
#include <string>

namespace quotecheck {

struct TickFileSettings {
  std::string root = "../../data/ticks/XAUUSD";  // holds YYYY-MM-DD.json
  std::chrono::milliseconds passInterval{1000};
  int passes = 30;
};

void monitorTickFiles(const TickFileSettings& settings);
void checkTickFiles(const TickFileSettings& settings);

}  // namespace quotecheck
