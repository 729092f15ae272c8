#include "plugin/prometheus_text.hpp"

#include "plugin/output_text.hpp"
#include "quotecheck_version.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>

namespace quotecheck {

namespace {

std::string labelValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out.push_back(c);
  }
  return out;
}

struct Exposition {
  std::string text;
  std::string labels;  // backend="..."

  void family(std::string_view name, std::string_view help) {
    text.append("# HELP ").append(name).append(" ").append(help).append("\n");
    text.append("# TYPE ").append(name).append(" gauge\n");
  }
  void sample(std::string_view name, double value, int decimals = 6) {
    text.append(name).append("{").append(labels).append("} ");
    text.append(decimalText(value, decimals)).append("\n");
  }
  void labelledSample(std::string_view name, std::string_view label, std::string_view value,
                      double sample) {
    text.append(name).append("{").append(labels).append(",").append(label).append("=\"");
    text.append(labelValue(value)).append("\"} ").append(decimalText(sample, 6)).append("\n");
  }
  void stageSample(std::string_view name, std::string_view stage, double value) {
    text.append(name).append("{").append(labels).append(",stage=\"").append(stage);
    text.append("\"} ").append(decimalText(value, 6)).append("\n");
  }
};

double epochSeconds(std::chrono::system_clock::time_point when) {
  return std::chrono::duration<double>(when.time_since_epoch()).count();
}

// The market's three gauges, named as the exporter names them.
void appendMarket(Exposition& out, const MarketAtCheck& market) {
  out.family("quotecheck_market_open",
             "Whether the market schedule says open (1) or closed (0) at the check's end.");
  out.sample("quotecheck_market_open", market.open ? 1 : 0, 0);
  out.family("quotecheck_market_quotes_expected",
             "Whether quotes are expected (1): the market open and past the grace after the "
             "open; silence alerts count only then.");
  out.sample("quotecheck_market_quotes_expected", market.quotesExpected ? 1 : 0, 0);
  out.family("quotecheck_market_next_change_timestamp_seconds",
             "When the market next opens (while closed) or closes (while open), in seconds since "
             "the epoch; absent with --market-hours always.");
  if (market.nextChange)
    out.sample("quotecheck_market_next_change_timestamp_seconds", *market.nextChange, 0);
}

constexpr std::string_view kLastSuccess = "quotecheck_last_success_timestamp_seconds";

}  // namespace

std::string prometheusText(const RunRecord& record, const CheckResult& result,
                           const MetricsContext& context) {
  Exposition out;
  out.labels = "backend=\"" + labelValue(context.backend) + "\"";
  const bool ok = result.status == CheckStatus::ok;

  out.family("quotecheck_up", "Whether the backend answered its health check (1) or not (0).");
  out.sample("quotecheck_up", record.health.ok ? 1 : 0);
  out.family("quotecheck_success", "Whether the check's status was OK (1) or not (0).");
  out.sample("quotecheck_success", ok ? 1 : 0);
  out.family("quotecheck_state",
             "The check's status, one series at 1: state=\"ok\", \"warning\", \"critical\" or "
             "\"unknown\". Alert on this rather than on quotecheck_status.");
  for (CheckStatus state : kAllStatuses)
    out.labelledSample("quotecheck_state", "state", statusWord(state), state == result.status);
  out.family("quotecheck_status",
             "The check's exit status: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (not an order of "
             "severity; see quotecheck_state).");
  out.sample("quotecheck_status", static_cast<int>(result.status));
  out.family("quotecheck_ticks", "XAUUSD ticks received during the monitoring window.");
  out.sample("quotecheck_ticks", static_cast<double>(record.tickCount));
  out.family("quotecheck_feed_messages",
             "Feed messages of any symbol received during the monitoring window.");
  out.sample("quotecheck_feed_messages", static_cast<double>(record.feedMessages));
  out.family("quotecheck_window_seconds",
             "How long the feed was really watched; 0 when it never opened.");
  out.sample("quotecheck_window_seconds", record.windowLength.count());

  out.family("quotecheck_last_tick_age_seconds",
             "Age of the latest XAUUSD tick at the end of the window, negative when it is dated "
             "after the local clock; absent without a tick.");
  if (result.latestTickAge) out.sample("quotecheck_last_tick_age_seconds", *result.latestTickAge);
  out.family("quotecheck_latest_tick_timestamp_seconds",
             "The latest XAUUSD tick's own timestamp, in seconds since the epoch; absent without "
             "a tick.");
  if (record.latestTick)
    out.sample("quotecheck_latest_tick_timestamp_seconds",
               static_cast<double>(record.latestTick->Timestamp), 0);

  out.family("quotecheck_stage_duration_seconds",
             "How long each stage took; absent for a stage that did not run or finish.");
  const StageRecord* stages[] = {&record.health, &record.login, &record.connect};
  const std::string_view names[] = {"health", "login", "connect"};
  for (int i = 0; i < 3; ++i)
    if (stages[i]->attempted)
      out.stageSample("quotecheck_stage_duration_seconds", names[i], stages[i]->duration.count());
  if (record.firstTickDelay)
    out.stageSample("quotecheck_stage_duration_seconds", "first_tick",
                    record.firstTickDelay->count());

  out.family(
      "quotecheck_stage_ok",
      "Whether each stage succeeded (1) or not (0); the login succeeds when it gives a token.");
  for (int i = 0; i < 3; ++i) out.stageSample("quotecheck_stage_ok", names[i], stages[i]->ok);
  out.stageSample("quotecheck_stage_ok", "first_tick", record.tickCount > 0 ? 1 : 0);

  out.family("quotecheck_max_tick_gap_seconds",
             "Longest gap between two XAUUSD ticks in the window; absent below two ticks.");
  if (record.longestTickGap)
    out.sample("quotecheck_max_tick_gap_seconds", record.longestTickGap->count());

  out.family("quotecheck_tick_file_ticks",
             "XAUUSD ticks in the backend's tick file for today; absent when the file was not "
             "read (no --tick-root, ticks on the feed, or no file).");
  out.family("quotecheck_tick_file_latest_tick_timestamp_seconds",
             "The tick file's latest tick's timestamp, in seconds since the epoch; absent "
             "without one.");
  if (record.tickFile && record.tickFile->found) {
    out.sample("quotecheck_tick_file_ticks", static_cast<double>(record.tickFile->tickCount));
    if (record.tickFile->tickCount > 0)
      out.sample("quotecheck_tick_file_latest_tick_timestamp_seconds",
                 static_cast<double>(record.tickFile->latest.Timestamp), 0);
  }

  appendMarket(out, context.market);

  out.family("quotecheck_run_duration_seconds", "How long the whole check took.");
  out.sample("quotecheck_run_duration_seconds", context.runDuration.count());
  out.family("quotecheck_last_run_timestamp_seconds",
             "When the check finished, in seconds since the epoch.");
  out.sample("quotecheck_last_run_timestamp_seconds", epochSeconds(context.runEnd), 3);
  out.family(kLastSuccess,
             "When the check last finished with OK, in seconds since the epoch; carried over "
             "from the previous file by a run that did not succeed, absent before the first.");
  if (ok) {
    out.sample(kLastSuccess, epochSeconds(context.runEnd), 3);
  } else if (context.previousLastSuccess) {
    out.sample(kLastSuccess, *context.previousLastSuccess, 3);
  }
  out.family("quotecheck_build_info", "The check's version, as a label; always 1.");
  out.labelledSample("quotecheck_build_info", "version", QUOTECHECK_VERSION, 1);
  return out.text;
}

std::optional<double> lastSuccessIn(const std::string& path) {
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

  const std::string prefix = "\n" + std::string(kLastSuccess) + "{";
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
