#include "market/market_schedule.hpp"

#include "base/small_file.hpp"
#include "base/utf8.hpp"
#include "market/zone_rule.hpp"

#include <array>
#include <cctype>
#include <charconv>

namespace quotecheck {

// Every rule and time here is CME Globex's for metals (COMEX gold), as the
// README's "Market hours" section sources them; CME publishes Chicago time,
// always an hour behind New York.
const char* const kDefaultMarketHours =
    "# The XAUUSD year as CME Globex trades COMEX gold, in New York time.\n"
    "zone America/New_York\n"
    "# The week: Sunday 18:00 to Friday 17:00, paused from 17:00 to 18:00.\n"
    "open Sun 18:00 Mon 17:00\n"
    "open Mon 18:00 Tue 17:00\n"
    "open Tue 18:00 Wed 17:00\n"
    "open Wed 18:00 Thu 17:00\n"
    "open Thu 18:00 Fri 17:00\n"
    "# Closed: no session for the day, none from the evening before.\n"
    "holiday 01-01 observed New Year's Day\n"
    "holiday easter -2 Good Friday\n"
    "holiday 12-25 observed Christmas Day\n"
    "# Trading halts at 13:30 Chicago time and opens again at 18:00 for the next day.\n"
    "halt 3rd Mon Jan 14:30 Martin Luther King Jr. Day\n"
    "halt 3rd Mon Feb 14:30 Presidents' Day\n"
    "halt last Mon May 14:30 Memorial Day\n"
    "halt 06-19 observed 14:30 Juneteenth\n"
    "halt 07-04 observed 14:30 Independence Day\n"
    "halt 1st Mon Sep 14:30 Labor Day\n"
    "halt 4th Thu Nov 14:30 Thanksgiving Day\n"
    "# Early closes at 12:45 Chicago time.\n"
    "halt 4th Thu Nov +1 13:45 day after Thanksgiving\n"
    "halt 12-24 13:45 Christmas Eve\n";

const char* const kMarketHoursFormatHelp =
    "Market hours file, a statement a line ('#' starts a comment), in the zone's wall\n"
    "time: zone NAME (once; a zone database name or UTC); open DAY HH:MM DAY HH:MM (a\n"
    "weekly session; DAY Sun to Sat); closed WHEN [REASON] (the whole day); holiday\n"
    "WHEN [REASON] (no session that ends that day: closed from the evening before);\n"
    "halt WHEN HH:MM [REASON] (the session open at HH:MM stops then: a holiday halt or\n"
    "an early close); regular YYYY-MM-DD (no rule applies that day). WHEN: YYYY-MM-DD\n"
    "(a dated line: on its date the rules do not apply), or every year MM-DD, MM-DD\n"
    "observed (Saturday to Friday, Sunday to Monday), 3rd Mon Jan, last Mon May or\n"
    "easter, each optionally moved +N or -N days (easter -2: Good Friday). REASON:\n"
    "the rest of the line, naming the closed period.\n";

namespace {

constexpr std::chrono::seconds kWeek{7 * 86400};
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 4> kNths = {"1st", "2nd", "3rd", "4th"};
// Larger files are not schedules.
constexpr std::size_t kLargestFile = 64 * 1024;
// A reason is a name, shown in a status line.
constexpr std::size_t kLongestReason = 64;

constexpr const char* kDayForms =
    "YYYY-MM-DD, or for every year MM-DD, MM-DD observed, NTH DAY MON (1st to 4th, or last) "
    "or easter, then +N or -N days";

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

template <std::size_t N>
std::optional<unsigned> indexIn(const std::array<std::string_view, N>& names,
                                std::string_view word) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == word) return static_cast<unsigned>(i);
  return std::nullopt;
}

// "18:00": seconds from the day's start, 00:00 to 24:00.
std::optional<std::chrono::seconds> timeOfDay(std::string_view time) {
  if (time.size() != 5 || time[2] != ':') return std::nullopt;
  auto hours = digits<int>(time.substr(0, 2), 2);
  auto minutes = digits<int>(time.substr(3), 2);
  if (!hours || !minutes || *minutes > 59 || *hours > 24 || (*hours == 24 && *minutes != 0))
    return std::nullopt;
  return std::chrono::seconds(*hours * 3600 + *minutes * 60);
}

// "Mon" "18:00": seconds from Sunday 00:00.
std::optional<std::chrono::seconds> weekPosition(std::string_view day, std::string_view time) {
  const auto index = indexIn(kDays, day);
  const auto within = timeOfDay(time);
  if (!index || !within) return std::nullopt;
  return std::chrono::seconds(static_cast<long>(*index) * 86400) + *within;
}

// "12-25" or "2026-12-25" as a rule naming that day.
std::optional<DayRule> dateRule(std::string_view text) {
  DayRule rule;
  rule.kind = DayRuleKind::everyYear;
  std::string_view monthDay = text;
  if (text.size() == 10 && text[4] == '-') {
    const auto year = digits<int>(text.substr(0, 4), 4);
    if (!year) return std::nullopt;
    rule.kind = DayRuleKind::date;
    rule.year = *year;
    monthDay = text.substr(5);
  }
  if (monthDay.size() != 5 || monthDay[2] != '-') return std::nullopt;
  auto month = digits<unsigned>(monthDay.substr(0, 2), 2);
  auto day = digits<unsigned>(monthDay.substr(3), 2);
  if (!month || !day) return std::nullopt;
  rule.month = *month;
  rule.day = *day;
  // 02-29 is a day of leap years.
  const std::chrono::year_month_day check{
      std::chrono::year{rule.kind == DayRuleKind::date ? rule.year : 2000},
      std::chrono::month{*month}, std::chrono::day{*day}};
  if (!check.ok()) return std::nullopt;
  return rule;
}

// The day's words from w[i] on; i is left past them.
std::optional<DayRule> dayRule(const std::vector<std::string_view>& w, std::size_t& i) {
  if (i >= w.size()) return std::nullopt;
  std::optional<DayRule> rule;
  if (auto date = dateRule(w[i])) {
    rule = date;
    ++i;
    if (rule->kind == DayRuleKind::date) return rule;  // one date: nothing moves it
    if (i < w.size() && w[i] == "observed") {
      rule->observed = true;
      ++i;
    }
  } else if (w[i] == "easter") {
    rule = DayRule{};
    rule->kind = DayRuleKind::easter;
    ++i;
  } else if (i + 2 < w.size()) {
    const auto nth = w[i] == "last" ? std::optional<unsigned>(0) : indexIn(kNths, w[i]);
    const auto weekday = indexIn(kDays, w[i + 1]);
    const auto month = indexIn(kMonths, w[i + 2]);
    if (!nth || !weekday || !month) return std::nullopt;
    rule = DayRule{};
    rule->kind = DayRuleKind::nthWeekday;
    rule->nth = w[i] == "last" ? -1 : static_cast<int>(*nth) + 1;
    rule->weekday = *weekday;
    rule->month = *month + 1;
    i += 3;
  } else {
    return std::nullopt;
  }
  // "+1", "-2": days after or before.
  if (i < w.size() && (w[i].starts_with('+') || w[i].starts_with('-'))) {
    int offset = 0;
    const std::string_view number = w[i].substr(1);
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), offset);
    if (number.empty() || ec != std::errc{} || end != number.data() + number.size() ||
        offset > kLargestDayOffset)
      return std::nullopt;
    rule->offsetDays = w[i][0] == '-' ? -offset : offset;
    ++i;
  }
  return rule;
}

// The rest of the line from w[i], as a reason: a name that starts with a
// letter, holds printable text and no '|' (the plugin's line ends its text
// there), or `fallback` when there is none. Empty when it is no reason.
std::string reasonFrom(const std::vector<std::string_view>& w, std::size_t i,
                       std::string_view fallback) {
  if (i >= w.size()) return std::string(fallback);
  std::string reason;
  for (; i < w.size(); ++i) {
    if (!reason.empty()) reason += ' ';
    reason += w[i];
  }
  const unsigned char first = static_cast<unsigned char>(reason[0]);
  if (!(std::isalpha(first) || first >= 0x80) || reason.size() > kLongestReason) return {};
  for (std::string_view rest = reason; !rest.empty();) {
    const std::size_t length = utf8SequenceLength(rest);
    if (length == 0) return {};
    const char32_t c = utf8CodePoint(rest.substr(0, length));
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == '|') return {};
    rest.remove_prefix(length);
  }
  return reason;
}

constexpr const char* kReasonFault =
    "a reason starts with a letter and holds no '|' (64 bytes at most)";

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
  } else if (w[0] == "closed" || w[0] == "holiday" || w[0] == "halt" || w[0] == "regular") {
    DayChange change;
    change.kind = w[0] == "closed"    ? DayChangeKind::closed
                  : w[0] == "holiday" ? DayChangeKind::holiday
                  : w[0] == "halt"    ? DayChangeKind::halt
                                      : DayChangeKind::regular;
    std::size_t i = 1;
    const auto day = dayRule(w, i);
    if (change.kind == DayChangeKind::regular) {
      if (!day || day->kind != DayRuleKind::date) return "regular needs one date: YYYY-MM-DD";
    } else if (!day) {
      return std::string(w[0]) + " needs a day: " + kDayForms;
    }
    change.day = *day;
    if (change.kind == DayChangeKind::halt) {
      const auto at = i < w.size() ? timeOfDay(w[i]) : std::nullopt;
      if (!at) return std::string("halt needs a day, then HH:MM (00:00 to 24:00)");
      change.at = *at;
      ++i;
    }
    change.reason = reasonFrom(w, i, change.kind == DayChangeKind::halt ? "halt" : "holiday");
    if (change.reason.empty()) return kReasonFault;
    schedule.days.push_back(std::move(change));
  } else {
    return "a line starts with zone, open, closed, holiday, halt or regular";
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
  schedule.source = "the default XAUUSD calendar";
  schedule.zoneFallback = kNewYorkRule;
  return schedule;
}

std::string marketScheduleText(const MarketSchedule& schedule) {
  if (schedule.always) return "market hours: always open";
  return "market hours: " + schedule.source + " (" + schedule.zone + ")";
}

}  // namespace quotecheck
