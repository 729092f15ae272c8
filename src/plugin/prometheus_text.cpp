#include "plugin/prometheus_text.hpp"

#include "market/market_metrics.hpp"

#include "base/exposition.hpp"
#include "plugin/output_text.hpp"
#include "quotecheck_version.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>

namespace quotecheck {

namespace {

double epochSeconds(std::chrono::system_clock::time_point when) {
  return std::chrono::duration<double>(when.time_since_epoch()).count();
}

constexpr std::string_view kLastSuccess = "quotecheck_last_success_timestamp_seconds";
constexpr std::string_view kStageNames[] = {"health", "login", "connect"};

// What the check concluded.
void appendVerdict(Exposition& out, const RunRecord& record, const CheckResult& result) {
  out.gauge("quotecheck_up", "Whether the backend answered its health check (1) or not (0).",
            record.health.ok ? 1 : 0);
  out.gauge("quotecheck_success", "Whether the check's status was OK (1) or not (0).",
            result.status == CheckStatus::ok ? 1 : 0);
  out.family("quotecheck_state", "gauge",
             "The check's status, one series at 1: state=\"ok\", \"warning\", \"critical\" or "
             "\"unknown\". Alert on this rather than on quotecheck_status.");
  for (CheckStatus state : kAllStatuses)
    out.sample("quotecheck_state", state == result.status, {{"state", statusWord(state)}});
  out.gauge("quotecheck_status",
            "The check's exit status: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (not an order of "
            "severity; see quotecheck_state).",
            static_cast<int>(result.status));
}

// What the feed showed during the window.
void appendFeed(Exposition& out, const RunRecord& record, const CheckResult& result) {
  out.family("quotecheck_xauusd_ticks_total", "counter",
             "XAUUSD ticks read from the feed during the monitoring window.");
  out.sample("quotecheck_xauusd_ticks_total", static_cast<double>(record.tickCount));
  out.family("quotecheck_feed_messages_total", "counter",
             "Data messages read from the feed during the monitoring window, any symbol.");
  out.sample("quotecheck_feed_messages_total", static_cast<double>(record.feedMessages));
  out.gauge("quotecheck_window_seconds",
            "How long the feed was really watched; 0 when it never opened.",
            record.windowLength.count());
  out.family("quotecheck_last_tick_age_seconds", "gauge",
             "Age of the latest XAUUSD tick at the end of the window, negative when it is dated "
             "after the local clock; absent without a tick.");
  if (result.latestTickAge) out.sample("quotecheck_last_tick_age_seconds", *result.latestTickAge);
  out.family("quotecheck_xauusd_last_tick_timestamp_seconds", "gauge",
             "The latest XAUUSD tick's own timestamp, in seconds since the epoch; absent without "
             "a tick.");
  if (record.latestTick)
    out.sample("quotecheck_xauusd_last_tick_timestamp_seconds",
               static_cast<double>(record.latestTick->Timestamp));
  out.family("quotecheck_max_tick_gap_seconds", "gauge",
             "Longest gap between two XAUUSD ticks in the window; absent below two ticks.");
  if (record.longestTickGap)
    out.sample("quotecheck_max_tick_gap_seconds", record.longestTickGap->count());
}

// How each stage went.
void appendStages(Exposition& out, const RunRecord& record) {
  const StageRecord* stages[] = {&record.health, &record.login, &record.connect};
  out.family("quotecheck_stage_duration_seconds", "gauge",
             "How long each stage took; absent for a stage that did not run or finish.");
  for (int i = 0; i < 3; ++i)
    if (stages[i]->attempted)
      out.sample("quotecheck_stage_duration_seconds", stages[i]->duration.count(),
                 {{"stage", kStageNames[i]}});
  if (record.firstTickDelay)
    out.sample("quotecheck_stage_duration_seconds", record.firstTickDelay->count(),
               {{"stage", "first_tick"}});
  out.family(
      "quotecheck_stage_ok", "gauge",
      "Whether each stage succeeded (1) or not (0); the login succeeds when it gives a token.");
  for (int i = 0; i < 3; ++i)
    out.sample("quotecheck_stage_ok", stages[i]->ok, {{"stage", kStageNames[i]}});
  out.sample("quotecheck_stage_ok", record.tickCount > 0 ? 1 : 0, {{"stage", "first_tick"}});
}

void appendTickFile(Exposition& out, const RunRecord& record) {
  out.family("quotecheck_tick_file_ticks", "gauge",
             "XAUUSD ticks in the backend's tick file for today; absent when the file was not "
             "read (no --tick-root, ticks on the feed, or no file).");
  out.family("quotecheck_tick_file_last_tick_timestamp_seconds", "gauge",
             "The tick file's last tick's timestamp, in seconds since the epoch; absent "
             "without one.");
  if (!record.tickFile || record.tickFile->failure != TickFileFailure::none) return;
  out.sample("quotecheck_tick_file_ticks", static_cast<double>(record.tickFile->tickCount));
  if (record.tickFile->tickCount > 0)
    out.sample("quotecheck_tick_file_last_tick_timestamp_seconds",
               static_cast<double>(record.tickFile->latest.Timestamp));
}

// When the check ran and last succeeded.
void appendRunTimes(Exposition& out, const MetricsContext& context, bool ok) {
  out.gauge("quotecheck_run_duration_seconds", "How long the whole check took.",
            context.runDuration.count());
  out.gauge("quotecheck_last_run_timestamp_seconds",
            "When the check finished, in seconds since the epoch.", epochSeconds(context.runEnd));
  out.family(kLastSuccess, "gauge",
             "When the check last finished with OK, in seconds since the epoch; carried over "
             "from the previous file's series of the same labels by a run that did not succeed, "
             "absent before the first.");
  if (ok) {
    out.sample(kLastSuccess, epochSeconds(context.runEnd));
  } else if (context.previousLastSuccess) {
    out.sample(kLastSuccess, *context.previousLastSuccess);
  }
}

}  // namespace

std::string prometheusText(const RunRecord& record, const CheckResult& result,
                           const MetricsContext& context) {
  std::string text;
  const Label backend[] = {{"backend", context.backend}};
  Exposition out{text, backend};
  appendVerdict(out, record, result);
  appendFeed(out, record, result);
  appendStages(out, record);
  appendTickFile(out, record);
  appendMarketGauges(out, context.market.open, context.market.quotesExpected,
                     context.market.nextChange);
  appendRunTimes(out, context, result.status == CheckStatus::ok);
  appendBuildInfo(out, "check_quotecheck", QUOTECHECK_VERSION);
  return text;
}

std::optional<double> lastSuccessIn(const std::string& path, std::string_view backend) {
  // The file this program wrote: small. Read with plain reads, which keep
  // the iostreams out of the static program.
  constexpr std::size_t kLargest = 1 << 20;
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[16384];
  for (ssize_t got; text.size() < kLargest && (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);

  // The series with exactly this run's labels, as this program writes them.
  std::string prefix = "\n";
  const Label labels[] = {{"backend", backend}};
  Exposition(prefix, labels).sample(kLastSuccess, 0);
  prefix.resize(prefix.size() - 2);  // the value and its line feed: "0\n"
  const auto at = ("\n" + text).find(prefix);
  if (at == std::string::npos) return std::nullopt;
  const auto lineEnd = text.find('\n', at);
  const std::string_view line = std::string_view(text).substr(
      at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
  const auto space = line.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  double value = 0;
  const char* first = line.data() + space + 1;
  const char* last = line.data() + line.size();
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc{} || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace quotecheck
