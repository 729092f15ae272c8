// The line the quote reader writes for each XAUUSD tick (the log puts its
// time prefix before it):
//   ✅ [  2] XAUUSD: Bid= 2650.95 Ask= 2651.45 Spread= 0.50 ↑ +0.50 | LP=LMAX       | 09:30:01
//
// It is written for every tick of a feed that may send hundreds of thousands
// a second, so it is put together piece by piece instead of through the
// general formatter. The bytes are those of kTickLineFormat with the change
// marker as its "%s"; values the quick way cannot render exactly (prices of
// 1e12 or more, long provider names) go through the general formatter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quotecheck {

inline constexpr std::string_view kTickLineFormat =
    "✅ [%3d] XAUUSD: Bid=%8.2f Ask=%8.2f Spread=%5.2f %s | LP=%-10s | %s";

struct TickLine {
  std::int64_t count = 0;  // the tick's number in the tally
  double bid = 0;
  double ask = 0;
  double spread = 0;
  // Bid minus the previous tick's bid; none before the first positive bid.
  std::optional<double> bidChange;
  std::string_view lp;
  std::string_view clock;  // the tick's own time, HH:MM:SS
};

// The change marker: "↑ +0.50" for a rise, "↓ -0.35" for a fall, "=" for no
// change (or a change that is not a number), and nothing without a change.
std::string changeMarker(std::optional<double> bidChange);

// Appends the line, without its prefix and line feed, to `out`.
void appendTickLine(std::string& out, const TickLine& line);

}  // namespace quotecheck
