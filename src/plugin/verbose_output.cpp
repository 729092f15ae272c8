#include "plugin/verbose_output.hpp"

#include "base/clock_time.hpp"
#include "base/format.hpp"
#include "net/backend_contract.hpp"
#include "net/url_host.hpp"
#include "plugin/check_result.hpp"
#include "plugin/output_text.hpp"

namespace quotecheck {

namespace {

std::string secondsText(Seconds duration) {
  return decimalText(duration.count(), 3) + " s";
}

std::string url(const CheckOptions& options, std::string_view scheme, std::string_view path) {
  return formatText("%s://%s:%d%s", scheme, urlHost(options.host), options.port, path);
}

// "health check: GET http://localhost:7999/health answered HTTP 200 in 0.002 s"
void stageLines(const RunRecord& r, const CheckOptions& options, std::string& out) {
  if (r.health.attempted) {
    if (r.health.ok) {
      out += formatText("health check: GET %s answered HTTP %d in %s\n",
                        url(options, "http", kHealthPath), r.health.httpStatus,
                        secondsText(r.health.duration));
    } else {
      out += formatText("health check: no answer in %s: %s\n", secondsText(r.health.duration),
                        r.health.error);
    }
  }
  if (r.login.attempted) {
    if (r.login.answered) {
      out +=
          formatText("login: POST %s answered HTTP %d %s in %s\n", url(options, "http", kLoginPath),
                     r.login.httpStatus, r.login.ok ? "with a token" : "without a token",
                     secondsText(r.login.duration));
    } else {
      out +=
          formatText("login: no answer in %s: %s\n", secondsText(r.login.duration), r.login.error);
    }
  }
  if (r.connect.attempted) {
    const char* token = r.login.ok ? "with the token" : "without a token";
    if (r.connect.ok) {
      out += formatText("feed: %s opened %s in %s\n", url(options, "ws", kFeedPath), token,
                        secondsText(r.connect.duration));
    } else {
      out += formatText("feed: not opened %s in %s: %s\n", token, secondsText(r.connect.duration),
                        r.connect.error);
    }
  }
}

std::string windowEndText(const RunRecord& r) {
  switch (r.windowEnd) {
    case WindowEnd::timer:
      return "watched";
    case WindowEnd::feedClosed:
      return "the feed closed (" + (r.feedEnd ? r.feedEnd->text : std::string()) + ") after";
    case WindowEnd::deadline:
      return "cut at the check's bound (-t) after";
    case WindowEnd::feedNeverOpened:
      break;
  }
  return "not opened";
}

// "window: watched 10.002 s of 10 s: 26 XAUUSD ticks in 107 feed messages,
// the first 1.168 s after the feed opened, the longest gap 0.755 s"
void windowLines(const RunRecord& r, const CheckOptions& options, std::string& out) {
  if (r.windowEnd == WindowEnd::feedNeverOpened) return;
  std::string line =
      formatText("window: %s %s of %d s: %d XAUUSD ticks in %d feed messages", windowEndText(r),
                 secondsText(r.windowLength), options.windowSeconds, r.tickCount, r.feedMessages);
  if (r.firstTickDelay)
    line += ", the first " + secondsText(*r.firstTickDelay) + " after the feed opened";
  if (r.longestTickGap) line += ", the longest gap " + secondsText(*r.longestTickGap);
  out += line + "\n";
  if (r.latestTick) {
    const auto age = std::chrono::duration<double>(r.windowEndedAt.time_since_epoch()).count() -
                     static_cast<double>(r.latestTick->Timestamp);
    out += formatText(
        "latest tick: Bid=%.2f Ask=%.2f LP=%s, stamped %d (%s), %s s before the "
        "window's end\n",
        r.latestTick->Bid, r.latestTick->Ask, r.latestTick->LP, r.latestTick->Timestamp,
        clockTime(r.latestTick->Timestamp), decimalText(age, 3));
  }
}

void qualityLines(const RunRecord& r, const CheckOptions& options, std::string& out) {
  if (!r.quality) return;
  const QuoteJudgeSettings& s = options.judge;
  out += formatText(
      "quote judge: frozen after %s s, a blowout at %s times the reference "
      "spread, a spike beyond %s MADs of the last %d mid-quotes\n",
      decimalText(s.frozenAfterSeconds), decimalText(s.spreadRatio), decimalText(s.spikeMads),
      s.quoteWindow);
  const QuoteJudgeState& j = r.quality->judge;
  if (j.ticks == 0) return;
  std::string line = formatText(
      "quotes: %d price changes in %d XAUUSD ticks, unchanged for %s s "
      "at the last",
      r.quality->priceChanges, j.ticks, decimalText(j.unchangedSeconds, 3));
  if (j.spreadRatio && j.referenceSpread)
    line += formatText(", spread %s times its reference of %s", decimalText(*j.spreadRatio, 3),
                       decimalText(*j.referenceSpread, 6));
  out += line + "\n";
  out += formatText(
      "quote faults: %d blowouts, %d outliers, %d level shifts, %s, %d stamped "
      "earlier, %d repeats, %d crossed, %d at zero or below\n",
      j.blowoutTicks, j.outliers, j.levelShifts,
      j.jumpPending ? "a jump pending" : "no jump pending", j.earlierStamps, j.duplicates,
      j.crossed, j.nonPositive);
}

void tickFileLines(const RunRecord& r, const CheckOptions& options,
                   const std::optional<TickRootLook>& root, std::string& out) {
  if (options.backendRoot.empty()) return;
  std::optional<std::string> text = tickFileText(r, options, root);
  if (text && r.tickFile && r.tickFile->failure == TickFileFailure::none)
    *text += formatText(" (%s, %d bytes)",
                        tickFilePath(tickDirectory(options.backendRoot), r.tickFile->date),
                        r.tickFile->sizeBytes);
  out += text.value_or("tick file: not read: the feed showed ticks") + "\n";
}

}  // namespace

std::string verboseText(const RunRecord& record, const CheckOptions& options,
                        const MarketAtCheck& market, const std::optional<TickRootLook>& tickRoot) {
  std::string out;
  stageLines(record, options, out);
  if (record.cutAt && *record.cutAt != RunStage::window)
    out += formatText("bound: the check's %d s (-t) passed in the %s\n",
                      checkTimeoutSeconds(options), runStageName(*record.cutAt));
  windowLines(record, options, out);
  qualityLines(record, options, out);
  tickFileLines(record, options, tickRoot, out);
  out += "market: " + (market.text.empty() ? std::string("open, quotes expected") : market.text) +
         "\n";
  return out;
}

}  // namespace quotecheck
