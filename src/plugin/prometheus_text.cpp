#include "plugin/prometheus_text.hpp"

#include "plugin/output_text.hpp"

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
  void stageSample(std::string_view name, std::string_view stage, double value) {
    text.append(name).append("{").append(labels).append(",stage=\"").append(stage);
    text.append("\"} ").append(decimalText(value, 6)).append("\n");
  }
};

}  // namespace

std::string prometheusText(const RunRecord& record, const CheckResult& result,
                           std::string_view backend, std::chrono::system_clock::time_point runEnd) {
  Exposition out;
  out.labels = "backend=\"" + labelValue(backend) + "\"";
  const bool ok = result.status == CheckStatus::ok;

  out.family("quotecheck_up", "Whether the backend answered its health check (1) or not (0).");
  out.sample("quotecheck_up", record.health.ok ? 1 : 0);
  out.family("quotecheck_success", "Whether the check's status was OK (1) or not (0).");
  out.sample("quotecheck_success", ok ? 1 : 0);
  out.family("quotecheck_status", "The check's status: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.");
  out.sample("quotecheck_status", static_cast<int>(result.status));
  out.family("quotecheck_ticks", "XAUUSD ticks received during the monitoring window.");
  out.sample("quotecheck_ticks", static_cast<double>(record.tickCount));
  out.family("quotecheck_feed_messages",
             "Feed messages of any symbol received during the monitoring window.");
  out.sample("quotecheck_feed_messages", static_cast<double>(record.feedMessages));

  out.family("quotecheck_last_tick_age_seconds",
             "Age of the latest XAUUSD tick at the end of the window, negative when it is dated "
             "after the local clock; absent without a tick.");
  if (result.latestTickAge) out.sample("quotecheck_last_tick_age_seconds", *result.latestTickAge);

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

  out.family("quotecheck_last_run_timestamp_seconds",
             "When the check finished, in seconds since the epoch.");
  out.sample("quotecheck_last_run_timestamp_seconds",
             std::chrono::duration<double>(runEnd.time_since_epoch()).count(), 3);
  return out.text;
}

}  // namespace quotecheck
