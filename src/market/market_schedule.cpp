#include "market/market_schedule.hpp"

#include "base/small_file.hpp"
#include "market/zone_rule.hpp"

#include <array>
#include <charconv>

namespace quotecheck {

const char* const kDefaultMarketHours =
    "# The XAUUSD week: Sunday 18:00 to Friday 17:00 New York time, with a daily\n"
    "# pause from 17:00 to 18:00 Monday to Thursday; closed all day (in New York)\n"
    "# on 25 December and 1 January.\n"
    "zone America/New_York\n"
    "open Sun 18:00 Mon 17:00\n"
    "open Mon 18:00 Tue 17:00\n"
    "open Tue 18:00 Wed 17:00\n"
    "open Wed 18:00 Thu 17:00\n"
    "open Thu 18:00 Fri 17:00\n"
    "closed 12-25\n"
    "closed 01-01\n";

namespace {

constexpr std::chrono::seconds kWeek{7 * 86400};
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Larger files are not schedules.
constexpr std::size_t kLargestFile = 64 * 1024;

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    if (end > i) out.push_back(line.substr(i, end - i));
    i = end;
  }
  return out;
}

template <typename Number>
std::optional<Number> digits(std::string_view text, std::size_t count) {
  Number value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.size() != count || ec != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// "Mon" "18:00": seconds from Sunday 00:00.
std::optional<std::chrono::seconds> weekPosition(std::string_view day, std::string_view time) {
  std::size_t index = 0;
  while (index < kDays.size() && kDays[index] != day) ++index;
  if (index == kDays.size() || time.size() != 5 || time[2] != ':') return std::nullopt;
  auto hours = digits<int>(time.substr(0, 2), 2);
  auto minutes = digits<int>(time.substr(3), 2);
  if (!hours || !minutes || *minutes > 59 || *hours > 24 || (*hours == 24 && *minutes != 0))
    return std::nullopt;
  return std::chrono::seconds(static_cast<long>(index) * 86400 + *hours * 3600 + *minutes * 60);
}

std::optional<ClosedDate> closedDate(std::string_view text) {
  ClosedDate date;
  std::string_view monthDay = text;
  if (text.size() == 10 && text[4] == '-') {
    date.year = digits<int>(text.substr(0, 4), 4);
    if (!date.year) return std::nullopt;
    monthDay = text.substr(5);
  }
  if (monthDay.size() != 5 || monthDay[2] != '-') return std::nullopt;
  auto month = digits<unsigned>(monthDay.substr(0, 2), 2);
  auto day = digits<unsigned>(monthDay.substr(3), 2);
  if (!month || !day) return std::nullopt;
  date.month = *month;
  date.day = *day;
  // 02-29 is a date in leap years.
  const std::chrono::year_month_day check{std::chrono::year{date.year.value_or(2000)},
                                          std::chrono::month{*month}, std::chrono::day{*day}};
  if (!check.ok()) return std::nullopt;
  return date;
}

// One statement into the schedule; the error, or empty.
std::string apply(MarketSchedule& schedule, const std::vector<std::string_view>& w) {
  if (w[0] == "zone") {
    if (w.size() != 2) return "zone needs one name, such as America/New_York or UTC";
    if (!schedule.zone.empty()) return "a second zone line (a schedule has one zone)";
    if (!zoneNameShaped(w[1])) return "zone needs a zone database name, such as Europe/London";
    schedule.zone = w[1];
  } else if (w[0] == "open") {
    const auto start = w.size() == 5 ? weekPosition(w[1], w[2]) : std::nullopt;
    auto end = w.size() == 5 ? weekPosition(w[3], w[4]) : std::nullopt;
    if (!start || !end) return "open needs DAY HH:MM DAY HH:MM (DAY: Sun to Sat, 00:00 to 24:00)";
    if (*end % kWeek == *start % kWeek)
      return "a session that ends where it starts (for a market that never closes: always)";
    if (*end < *start) *end += kWeek;
    schedule.sessions.push_back({*start, *end});
  } else if (w[0] == "closed") {
    const auto date = w.size() == 2 ? closedDate(w[1]) : std::nullopt;
    if (!date) return "closed needs a date: YYYY-MM-DD, or MM-DD for every year";
    schedule.closed.push_back(*date);
  } else {
    return "a line starts with zone, open or closed";
  }
  return {};
}

}  // namespace

MarketScheduleParse parseMarketSchedule(std::string_view text) {
  MarketScheduleParse parse;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    line = line.substr(0, line.find('#'));
    const auto w = words(line);
    if (w.empty()) continue;
    if (std::string error = apply(parse.schedule, w); !error.empty()) {
      parse.error = "line " + std::to_string(number) + ": " + error;
      return parse;
    }
  }
  if (parse.schedule.zone.empty()) {
    parse.error = "no zone line";
  } else if (parse.schedule.sessions.empty()) {
    parse.error = "no open line (for a market that never closes: always)";
  }
  return parse;
}

MarketScheduleParse marketScheduleFrom(std::string_view option) {
  MarketScheduleParse parse;
  if (option == "always") {
    parse.schedule.always = true;
    parse.schedule.source = "always";
    return parse;
  }
  const std::string path(option);
  const SmallFileRead file = readSmallFile(path, kLargestFile);
  if (!file.ok) {
    parse.error = path + ": cannot be read (" + file.error + ")";
    return parse;
  }
  if (file.text.size() > kLargestFile) {
    parse.error = path + ": larger than 64 kB, not a schedule";
    return parse;
  }
  parse = parseMarketSchedule(file.text);
  if (!parse.error.empty()) parse.error = path + ": " + parse.error;
  parse.schedule.source = path;
  return parse;
}

MarketSchedule defaultMarketSchedule() {
  MarketSchedule schedule = parseMarketSchedule(kDefaultMarketHours).schedule;
  schedule.source = "the default XAUUSD week";
  return schedule;
}

std::string marketScheduleText(const MarketSchedule& schedule) {
  if (schedule.always) return "market hours: always open";
  return "market hours: " + schedule.source + " (" + schedule.zone + ")";
}

}  // namespace quotecheck
