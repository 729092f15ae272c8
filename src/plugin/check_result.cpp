#include "plugin/check_result.hpp"

#include "console/format.hpp"
#include "feed/clock_time.hpp"
#include "plugin/output_text.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace quotecheck {

namespace {

int severity(CheckStatus status) {
  switch (status) {
    case CheckStatus::ok:
      return 0;
    case CheckStatus::warning:
      return 1;
    case CheckStatus::unknown:
      return 2;
    case CheckStatus::critical:
      return 3;
  }
  return 2;
}

struct Cause {
  CheckStatus status;
  std::string text;
};

// What a range's alert means for the value, in words: "below 1", "above 10",
// "outside 5..20", "within 0..3".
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

std::string tickFileText(const TickFileFinding& finding) {
  if (!finding.found) return "tick file: none for " + finding.date;
  if (finding.tickCount == 0) return "tick file: no ticks";
  return formatText("tick file: %d ticks, latest %s", finding.tickCount,
                    clockTime(finding.latest.Timestamp));
}

std::string rangeText(const std::optional<NagiosRange>& range) {
  return range ? range->text : std::string();
}

std::string limitText(const std::optional<double>& limit) {
  return limit ? decimalText(*limit) : std::string();
}

void addSeconds(std::string& perfdata, std::string_view label, double seconds) {
  perfdata += formatText(" %s=%ss", label, decimalText(seconds, 6));
}

std::string perfdataOf(const RunRecord& record, const CheckOptions& options,
                       const CheckResult& result) {
  std::string perfdata =
      formatText("ticks=%d;%s;%s;0; messages=%d;;;0;", record.tickCount,
                 rangeText(options.tickWarning), options.tickCritical.text, record.feedMessages);
  if (result.latestTickAge)
    perfdata += formatText(" age=%ss;%s;%s;0;", decimalText(*result.latestTickAge, 6),
                           limitText(options.ageWarning), limitText(options.ageCritical));
  if (record.health.attempted) addSeconds(perfdata, "health", record.health.duration.count());
  if (record.login.attempted) addSeconds(perfdata, "login", record.login.duration.count());
  if (record.connect.attempted) addSeconds(perfdata, "connect", record.connect.duration.count());
  if (record.firstTickDelay) addSeconds(perfdata, "first_tick", record.firstTickDelay->count());
  if (record.longestTickGap) addSeconds(perfdata, "max_gap", record.longestTickGap->count());
  return perfdata;
}

}  // namespace

std::string_view statusName(CheckStatus status) {
  switch (status) {
    case CheckStatus::ok:
      return "OK";
    case CheckStatus::warning:
      return "WARNING";
    case CheckStatus::critical:
      return "CRITICAL";
    case CheckStatus::unknown:
      return "UNKNOWN";
  }
  return "UNKNOWN";
}

std::string statusWord(CheckStatus status) {
  std::string word(statusName(status));
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

void worsen(CheckResult& result, CheckStatus status) {
  if (severity(status) > severity(result.status)) result.status = status;
}

CheckResult judgeRun(const RunRecord& record, const CheckOptions& options) {
  CheckResult result;
  result.status = CheckStatus::ok;
  // What made the status worse than OK, each naming the limit it crossed;
  // the line opens with the most severe.
  std::vector<Cause> causes;
  // What was seen besides the causes; an OK line is only this.
  std::vector<std::string> context;

  if (record.latestTick) {
    const auto now = std::chrono::duration<double>(record.windowEndedAt.time_since_epoch());
    // A backend clock ahead of ours shows as a fresh tick, not a negative age.
    result.latestTickAge =
        std::max(0.0, now.count() - static_cast<double>(record.latestTick->Timestamp));
  }

  if (!record.health.ok) {
    causes.push_back(
        {CheckStatus::critical, "backend not answering: " + printableText(record.health.error)});
  } else if (record.windowEnd == WindowEnd::feedNeverOpened) {
    causes.push_back(
        {CheckStatus::critical, "feed refused: " + printableText(record.connect.error)});
  } else {
    const auto count = static_cast<double>(record.tickCount);
    std::string countLimit;
    CheckStatus countStatus = CheckStatus::ok;
    if (rangeAlerts(options.tickCritical, count)) {
      countStatus = CheckStatus::critical;
      countLimit = " (critical " + rangeCrossedText(options.tickCritical) + ")";
    } else if (options.tickWarning && rangeAlerts(*options.tickWarning, count)) {
      countStatus = CheckStatus::warning;
      countLimit = " (warning " + rangeCrossedText(*options.tickWarning) + ")";
    }
    if (record.windowEnd == WindowEnd::feedClosed) {
      causes.push_back({CheckStatus::critical,
                        formatText("feed closed after %s s: %s, %d XAUUSD ticks%s",
                                   decimalText(record.windowLength.count(), 1),
                                   printableText(record.feedError), record.tickCount, countLimit)});
      worsen(result, countStatus);
    } else {
      std::string ticks = formatText("%d XAUUSD ticks in %s s%s", record.tickCount,
                                     decimalText(record.windowLength.count(), 1), countLimit);
      if (countStatus == CheckStatus::ok) {
        context.push_back(std::move(ticks));
      } else {
        causes.push_back({countStatus, std::move(ticks)});
      }
    }

    if (record.latestTick) {
      const double age = *result.latestTickAge;
      const std::string ageText = decimalText(age, 1);
      std::string latest =
          formatText("latest Bid=%.2f Ask=%.2f LP=%s", record.latestTick->Bid,
                     record.latestTick->Ask, printableText(record.latestTick->LP, 32));
      if (options.ageCritical && age > *options.ageCritical) {
        causes.push_back(
            {CheckStatus::critical, formatText("latest tick %s s old (critical %s s)", ageText,
                                               decimalText(*options.ageCritical))});
      } else if (options.ageWarning && age > *options.ageWarning) {
        causes.push_back(
            {CheckStatus::warning, formatText("latest tick %s s old (warning %s s)", ageText,
                                              decimalText(*options.ageWarning))});
      } else {
        latest += ", " + ageText + " s old";
      }
      context.push_back(std::move(latest));
    } else {
      context.push_back(formatText("%d feed messages", record.feedMessages));
    }
  }

  if (record.health.ok && !record.tokenObtained) {
    // Without a token the feed stayed open only because the backend let it.
    causes.push_back(
        {CheckStatus::warning, "login gave no token: " + printableText(record.login.error)});
  }

  // The most severe first, each severity in the order found.
  std::vector<std::string> parts;
  for (CheckStatus status : {CheckStatus::critical, CheckStatus::warning}) {
    for (auto& cause : causes) {
      if (cause.status != status) continue;
      worsen(result, cause.status);
      parts.push_back(std::move(cause.text));
    }
  }
  std::string seen;
  for (auto& text : context) seen += (seen.empty() ? "" : ", ") + text;
  if (!seen.empty()) parts.push_back(std::move(seen));
  if (record.tickFile) parts.push_back(tickFileText(*record.tickFile));

  for (const auto& part : parts) {
    if (!result.summary.empty()) result.summary += "; ";
    result.summary += part;
  }
  result.perfdata = perfdataOf(record, options, result);
  return result;
}

std::string statusLine(const CheckResult& result) {
  std::string line = "QUOTECHECK " + std::string(statusName(result.status)) + " - " +
                     printableText(result.summary, 1000);
  if (!result.perfdata.empty()) line += " | " + result.perfdata;
  return line + "\n";
}

}  // namespace quotecheck
