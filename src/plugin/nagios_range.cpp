#include "plugin/nagios_range.hpp"

#include "plugin/output_text.hpp"

#include <charconv>
#include <cmath>

namespace quotecheck {

namespace {

std::optional<double> number(std::string_view text) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

RangeParse parseNagiosRange(std::string_view text) {
  RangeParse result;
  NagiosRange& range = result.range;
  range.text = text;
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == '@') {
    range.inside = true;
    rest.remove_prefix(1);
  }
  const auto colon = rest.find(':');
  std::string_view low =
      colon == std::string_view::npos ? std::string_view() : rest.substr(0, colon);
  std::string_view high = colon == std::string_view::npos ? rest : rest.substr(colon + 1);
  auto invalid = [&] {
    result.error = "invalid range '" + std::string(text) + "'";
    return result;
  };
  if (colon != std::string_view::npos && low.empty() && high.empty()) return invalid();
  if (colon == std::string_view::npos || low.empty()) {
    range.start = 0.0;  // "10" and ":10" mean 0..10
  } else if (low != "~") {
    range.start = number(low);
    if (!range.start) return invalid();
  }
  if (!high.empty()) {
    range.end = number(high);
    if (!range.end) return invalid();
  } else if (colon == std::string_view::npos) {
    return invalid();  // empty text, or "@" alone
  }
  if (range.start && range.end && *range.start > *range.end) return invalid();
  return result;
}

bool rangeAlerts(const NagiosRange& range, double value) {
  const bool within =
      (!range.start || value >= *range.start) && (!range.end || value <= *range.end);
  return range.inside ? within : !within;
}

std::string rangeCrossedText(const NagiosRange& range) {
  const auto bound = [](const std::optional<double>& value) {
    return value ? decimalText(*value) : std::string("~");
  };
  if (range.inside) {
    if (!range.end) return "at or above " + bound(range.start);
    if (!range.start) return "at or below " + bound(range.end);
    return "within " + bound(range.start) + ".." + bound(range.end);
  }
  if (!range.end) return "below " + bound(range.start);
  if (!range.start || *range.start == 0) return "above " + bound(range.end);
  return "outside " + bound(range.start) + ".." + bound(range.end);
}

}  // namespace quotecheck
