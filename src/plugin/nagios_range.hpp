// Threshold ranges in the monitoring plugins' syntax: "10" (alert outside
// 0..10), "10:" (below 10), "~:10" (above 10), "10:20" (outside 10..20) and
// "@10:20" (inside 10..20, ends included).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quotecheck {

struct NagiosRange {
  std::string text;             // as given, for the performance data
  std::optional<double> start;  // none: no lower end ("~")
  std::optional<double> end;    // none: no upper end
  bool inside = false;          // "@": alert inside the range instead of outside
};

struct RangeParse {
  NagiosRange range;
  std::string error;  // set when the text is not a range
};

RangeParse parseNagiosRange(std::string_view text);

// Whether `value` calls for an alert under `range`.
bool rangeAlerts(const NagiosRange& range, double value);

// What the range's alert means for the value, in words: "below 1",
// "above 10", "outside 5..20", "within 0..3", "at or above 40".
std::string rangeCrossedText(const NagiosRange& range);

}  // namespace quotecheck
