#include "plugin/check_result.hpp"

#include "console/clock_time.hpp"
#include "console/format.hpp"
#include "plugin/check_run.hpp"
#include "plugin/output_text.hpp"

#include <algorithm>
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

// A tick dated this far after the local clock is not taken as fresh: its
// age cannot be known, so it passes no age limit.
constexpr double kLargestClockSkew = 5;

bool datedAhead(double age) {
  return age < -kLargestClockSkew;
}

std::string latestTickText(const MarketTick& tick, double age) {
  std::string text = formatText("latest Bid=%.2f Ask=%.2f LP=%s, ", tick.Bid, tick.Ask,
                                printableText(tick.LP, 32));
  if (datedAhead(age))
    return text + formatText(
                      "dated %s s after the local clock (clock skew, or a timestamp "
                      "not in seconds)",
                      decimalText(-age, 1));
  // Within the skew allowed, a tick dated a little ahead is as good as new.
  return text + formatText("%s s old", decimalText(std::max(0.0, age), 1));
}

std::string tickFileText(const TickFileFinding& finding) {
  if (!finding.found) return "tick file: none for " + finding.date;
  if (finding.tickCount == 0) return "tick file: no ticks";
  return formatText("tick file: %d ticks, latest %s", finding.tickCount,
                    clockTime(finding.latest.Timestamp));
}

std::string_view stageName(RunStage stage) {
  switch (stage) {
    case RunStage::health:
      return "health check";
    case RunStage::login:
      return "login";
    case RunStage::connect:
      return "feed handshake";
    case RunStage::window:
      return "window";
    case RunStage::tickFiles:
      return "tick file reading";
  }
  return "run";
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
  // The age is a fact only for a tick dated before the local clock (or a
  // little after it); for one dated further ahead, how far ahead is.
  if (result.latestTickAge && datedAhead(*result.latestTickAge)) {
    perfdata += formatText(" dated_ahead=%ss;;;0;", decimalText(-*result.latestTickAge, 6));
  } else if (result.latestTickAge) {
    perfdata +=
        formatText(" age=%ss;%s;%s;0;", decimalText(std::max(0.0, *result.latestTickAge), 6),
                   limitText(options.ageWarning), limitText(options.ageCritical));
  }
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

void worsen(CheckResult& result, CheckStatus status) {
  if (severity(status) > severity(result.status)) result.status = status;
}

CheckResult judgeRun(const RunRecord& record, const CheckOptions& options) {
  CheckResult result;
  result.status = CheckStatus::ok;
  std::vector<std::string> parts;

  if (record.latestTick) {
    const auto now = std::chrono::duration<double>(record.windowEndedAt.time_since_epoch());
    // Negative for a tick dated after the local clock: a backend clock ahead
    // of ours, or a timestamp in milliseconds.
    result.latestTickAge = now.count() - static_cast<double>(record.latestTick->Timestamp);
  }

  if (record.cutAt) {
    worsen(result, CheckStatus::critical);
    parts.push_back(formatText("check did not finish within %d s (cut during the %s)",
                               checkTimeLimit(options).count(), stageName(*record.cutAt)));
  }

  if (!record.health.ok) {
    worsen(result, CheckStatus::critical);
    parts.push_back("backend not answering: " + printableText(record.health.error));
  } else if (record.windowEnd == WindowEnd::feedNeverOpened) {
    worsen(result, CheckStatus::critical);
    parts.push_back("feed refused: " + printableText(record.connect.error));
  } else {
    std::string ticks;
    if (record.windowEnd == WindowEnd::feedClosed) {
      worsen(result, CheckStatus::critical);
      ticks = formatText("feed closed after %s s: %s, %d XAUUSD ticks",
                         decimalText(record.windowLength.count(), 1),
                         printableText(record.feedEndError), record.tickCount);
    } else {
      ticks = formatText("%d XAUUSD ticks in %s s", record.tickCount,
                         decimalText(record.windowLength.count(), 1));
    }
    if (record.latestTick) {
      ticks += ", " + latestTickText(*record.latestTick, *result.latestTickAge);
    } else {
      ticks += formatText(", %d feed messages", record.feedMessages);
    }
    parts.push_back(std::move(ticks));

    const auto count = static_cast<double>(record.tickCount);
    if (rangeAlerts(options.tickCritical, count)) {
      worsen(result, CheckStatus::critical);
    } else if (options.tickWarning && rangeAlerts(*options.tickWarning, count)) {
      worsen(result, CheckStatus::warning);
    }
    if (result.latestTickAge && datedAhead(*result.latestTickAge)) {
      // Its age is unknown, so it passes no limit that is set.
      if (options.ageCritical) {
        worsen(result, CheckStatus::critical);
      } else if (options.ageWarning) {
        worsen(result, CheckStatus::warning);
      }
    } else if (result.latestTickAge) {
      const double age = *result.latestTickAge;
      if (options.ageCritical && age > *options.ageCritical) {
        worsen(result, CheckStatus::critical);
      } else if (options.ageWarning && age > *options.ageWarning) {
        worsen(result, CheckStatus::warning);
      }
    }
    if (!record.login.ok) worsen(result, CheckStatus::warning);
  }

  if (record.health.ok && !record.login.ok)
    parts.push_back("login gave no token: " + printableText(record.login.error));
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
