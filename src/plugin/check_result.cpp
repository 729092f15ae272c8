#include "plugin/check_result.hpp"

#include "base/clock_time.hpp"
#include "base/format.hpp"
#include "feed/tick_stamp.hpp"
#include "plugin/check_findings.hpp"
#include "plugin/check_quality.hpp"
#include "plugin/output_text.hpp"
#include "tickfiles/tick_files.hpp"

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

// A tick dated further after the local clock than kLargestClockSkew passes
// no age limit.
bool datedAhead(double age) {
  return age < -kLargestClockSkew;
}

// "timed out after 5 s in the health check: <what the stage saw>"
std::string cutText(const RunRecord& record, const CheckOptions& options) {
  std::string text = formatText("timed out after %d s in the %s", checkTimeoutSeconds(options),
                                runStageName(*record.cutAt));
  const StageRecord* stage = *record.cutAt == RunStage::health    ? &record.health
                             : *record.cutAt == RunStage::login   ? &record.login
                             : *record.cutAt == RunStage::connect ? &record.connect
                                                                  : nullptr;
  if (stage && !stage->error.empty()) text += ": " + printableText(stage->error);
  return text;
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
                       const MarketAtCheck& market, const CheckResult& result) {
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
  if (record.quality) perfdata += qualityPerfdata(*record.quality, options);
  perfdata += formatText(" market_open=%d;;;0;1", market.open ? 1 : 0);
  return perfdata;
}

// Negative for a tick dated after the local clock: a backend clock ahead of
// ours, or a timestamp in milliseconds.
std::optional<double> latestTickAge(const RunRecord& record) {
  if (!record.latestTick) return std::nullopt;
  const auto now = std::chrono::duration<double>(record.windowEndedAt.time_since_epoch());
  return now.count() - static_cast<double>(record.latestTick->Timestamp);
}

// A stage the check's bound (-t) cut short is no fault of the backend's: its
// error goes with the timeout, and the status is the one asked for.
bool wasCut(const RunRecord& record, RunStage stage) {
  return record.cutAt && *record.cutAt == stage;
}

void judgeUnansweredBackend(const RunRecord& record, Findings& findings) {
  if (!wasCut(record, RunStage::health))
    findings.causes.push_back(
        {CheckStatus::critical, "backend not answering: " + printableText(record.health.error)});
}

void judgeRefusedFeed(const RunRecord& record, Findings& findings) {
  if (!record.cutAt)
    findings.causes.push_back(
        {CheckStatus::critical, "feed refused: " + printableText(record.connect.error)});
}

// The tick count against its ranges, which count only while quotes are
// expected; a feed that closed during the window is a fault at any hour. The
// status the count alone gives, for a closed feed's line.
CheckStatus judgeWindow(const RunRecord& record, const CheckOptions& options, bool quotesExpected,
                        Findings& findings) {
  const auto count = static_cast<double>(record.tickCount);
  std::string countLimit;
  CheckStatus countStatus = CheckStatus::ok;
  if (!quotesExpected) {
  } else if (rangeAlerts(options.tickCritical, count)) {
    countStatus = CheckStatus::critical;
    countLimit = " (critical " + rangeCrossedText(options.tickCritical) + ")";
  } else if (options.tickWarning && rangeAlerts(*options.tickWarning, count)) {
    countStatus = CheckStatus::warning;
    countLimit = " (warning " + rangeCrossedText(*options.tickWarning) + ")";
  }
  if (record.windowEnd == WindowEnd::feedClosed) {
    findings.causes.push_back({CheckStatus::critical,
                               formatText("feed closed after %s s: %s, %d XAUUSD ticks%s",
                                          decimalText(record.windowLength.count(), 1),
                                          printableText(record.feedEnd ? record.feedEnd->text : ""),
                                          record.tickCount, countLimit)});
    return countStatus;
  }
  std::string ticks = formatText("%d XAUUSD ticks in %s s%s", record.tickCount,
                                 decimalText(record.windowLength.count(), 1), countLimit);
  if (countStatus == CheckStatus::ok) {
    findings.context.push_back(std::move(ticks));
  } else {
    findings.causes.push_back({countStatus, std::move(ticks)});
  }
  return CheckStatus::ok;
}

// The latest tick's age against its limits, which count only while quotes
// are expected; without a tick, how many feed messages came.
void judgeLatestTick(const RunRecord& record, const CheckOptions& options, bool quotesExpected,
                     const std::optional<double>& age, Findings& findings) {
  if (!record.latestTick) {
    findings.context.push_back(formatText("%d feed messages", record.feedMessages));
    return;
  }
  static const std::optional<double> kNoLimit;
  const std::optional<double>& ageCritical = quotesExpected ? options.ageCritical : kNoLimit;
  const std::optional<double>& ageWarning = quotesExpected ? options.ageWarning : kNoLimit;
  std::string latest = formatText("latest Bid=%.2f Ask=%.2f LP=%s", record.latestTick->Bid,
                                  record.latestTick->Ask, printableText(record.latestTick->LP, 32));
  if (datedAhead(*age)) {
    const std::string ahead =
        formatText("dated %s s after the local clock (clock skew, or a timestamp not in seconds",
                   decimalText(-*age, 1));
    // Its age is unknown, so it passes no age limit that is set.
    if (ageCritical) {
      findings.causes.push_back({CheckStatus::critical, "latest tick " + ahead + "; critical " +
                                                            decimalText(*ageCritical) + " s)"});
    } else if (ageWarning) {
      findings.causes.push_back({CheckStatus::warning, "latest tick " + ahead + "; warning " +
                                                           decimalText(*ageWarning) + " s)"});
    } else {
      latest += ", " + ahead + ")";
    }
  } else {
    // Within the skew allowed, a tick dated a little ahead is as good as new.
    const double shownAge = std::max(0.0, *age);
    const std::string ageText = decimalText(shownAge, 1);
    if (ageCritical && shownAge > *ageCritical) {
      findings.causes.push_back(
          {CheckStatus::critical,
           formatText("latest tick %s s old (critical %s s)", ageText, decimalText(*ageCritical))});
    } else if (ageWarning && shownAge > *ageWarning) {
      findings.causes.push_back(
          {CheckStatus::warning,
           formatText("latest tick %s s old (warning %s s)", ageText, decimalText(*ageWarning))});
    } else {
      latest += ", " + ageText + " s old";
    }
  }
  findings.context.push_back(std::move(latest));
}

// A login without a token comes first: the feed's refusal that follows is
// its consequence, and the line opens with the cause.
void judgeLogin(const RunRecord& record, Findings& findings) {
  if (!record.health.ok || record.login.ok || wasCut(record, RunStage::login)) return;
  // With a feed that opened anyway, the backend let it: a warning.
  const bool feedRefused = record.windowEnd == WindowEnd::feedNeverOpened && !record.cutAt;
  findings.causes.push_back({feedRefused ? CheckStatus::critical : CheckStatus::warning,
                             "login gave no token: " + printableText(record.login.error)});
}

// The status and the line: the timeout, the causes (the most severe first,
// each severity in the order found), the market, what was seen, the tick file.
void summarise(const RunRecord& record, const CheckOptions& options, const MarketAtCheck& market,
               const std::optional<TickRootLook>& tickRoot, Findings& findings,
               CheckResult& result) {
  std::vector<std::string> parts;
  if (record.cutAt) parts.push_back(cutText(record, options));
  for (CheckStatus status : {CheckStatus::critical, CheckStatus::unknown, CheckStatus::warning}) {
    for (auto& cause : findings.causes) {
      if (cause.status != status) continue;
      worsen(result, cause.status);
      parts.push_back(std::move(cause.text));
    }
  }
  if (record.cutAt) result.status = options.timeoutStatus;
  if (!market.text.empty()) parts.push_back(market.text);
  std::string seen;
  for (auto& text : findings.context) seen += (seen.empty() ? "" : ", ") + text;
  if (!seen.empty()) parts.push_back(std::move(seen));
  if (auto tickFile = tickFileText(record, options, tickRoot))
    parts.push_back(std::move(*tickFile));
  for (const auto& part : parts) {
    if (!result.summary.empty()) result.summary += "; ";
    result.summary += part;
  }
}
}  // namespace

std::optional<std::string> tickFileText(const RunRecord& record, const CheckOptions& options,
                                        const std::optional<TickRootLook>& root) {
  if (root && root->failure != TickFileFailure::none) {
    const bool atRoot = root->part == TickRootPart::root;
    const std::string where =
        atRoot ? "--tick-root " + root->path
               : std::string(kTickDirectory) + " under --tick-root " + options.backendRoot;
    switch (root->failure) {
      case TickFileFailure::missing:
        return "tick file: " + (atRoot ? where + " does not exist" : "no " + where);
      case TickFileFailure::permission:
        return "tick file: no permission to enter " + where;
      case TickFileFailure::notRegularFile:
        return "tick file: " + where + " is not a directory";
      default:
        return "tick file: cannot look into " + where;
    }
  }
  if (!record.tickFile) return std::nullopt;
  const TickFileFinding& finding = *record.tickFile;
  const std::string path = tickFilePath(tickDirectory(options.backendRoot), finding.date);
  switch (finding.failure) {
    case TickFileFailure::none:
      if (finding.tickCount == 0) return "tick file: no ticks";
      return formatText("tick file: %d ticks, latest %s", finding.tickCount,
                        clockTime(finding.latest.Timestamp));
    case TickFileFailure::missing:
      return "tick file: none for " + finding.date;
    case TickFileFailure::permission:
      return "tick file: no permission to read " + path;
    case TickFileFailure::notRegularFile:
      return "tick file: " + path + " is not a regular file";
    case TickFileFailure::cut:
      return "tick file: reading cut at the bound";
    case TickFileFailure::other:
      break;
  }
  return "tick file: cannot read " + path;
}

std::string_view runStageName(RunStage stage) {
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

CheckResult judgeRun(const RunRecord& record, const CheckOptions& options,
                     const MarketAtCheck& market, const std::optional<TickRootLook>& tickRoot) {
  CheckResult result;
  result.status = CheckStatus::ok;
  result.latestTickAge = latestTickAge(record);
  Findings findings;
  judgeLogin(record, findings);
  if (!record.health.ok) {
    judgeUnansweredBackend(record, findings);
  } else if (record.windowEnd == WindowEnd::feedNeverOpened) {
    judgeRefusedFeed(record, findings);
  } else {
    worsen(result, judgeWindow(record, options, market.quotesExpected, findings));
    judgeLatestTick(record, options, market.quotesExpected, result.latestTickAge, findings);
    if (record.quality) judgeQuality(*record.quality, options, market.quotesExpected, findings);
  }
  summarise(record, options, market, tickRoot, findings, result);
  result.perfdata = perfdataOf(record, options, market, result);
  return result;
}

std::string statusLine(const CheckResult& result) {
  std::string line = "QUOTECHECK " + std::string(statusName(result.status)) + " - " +
                     printableText(result.summary, 1000);
  if (!result.perfdata.empty()) line += " | " + result.perfdata;
  return line + "\n";
}

}  // namespace quotecheck
