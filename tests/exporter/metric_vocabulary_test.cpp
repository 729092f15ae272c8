// One vocabulary: check_quotecheck's text file and quotecheck_exporter's
// scrape give each shared fact the same name and type.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "exporter/metrics_text.hpp"
#include "plugin/prometheus_text.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> typesIn(const std::string& text) {
  std::map<std::string, std::string> types;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("# TYPE ")) continue;
    std::istringstream words(line.substr(7));
    std::string name, type;
    words >> name >> type;
    types[name] = type;
  }
  return types;
}

std::string pluginText(const std::string& backend, std::optional<double> lastSuccess = {}) {
  RunRecord record;
  record.tickCount = 3;
  record.latestTick = MarketTick{};
  record.tickFile = TickFileFinding{};
  record.tickFile->failure = TickFileFailure::none;
  record.tickFile->tickCount = 5;
  CheckResult result;
  result.status = lastSuccess ? CheckStatus::critical : CheckStatus::ok;
  MetricsContext context;
  context.backend = backend;
  context.previousLastSuccess = lastSuccess;
  return prometheusText(record, result, context);
}

std::string exporterText() {
  ExporterMetrics metrics;
  metrics.tickFile.watched = true;
  std::string text;
  appendMetricsText(text, metrics, ProcessStats{});
  return text;
}

TEST(MetricVocabulary, SharedFactsHaveOneNameAndTypeInBothPrograms) {
  const auto plugin = typesIn(pluginText("localhost:7999"));
  const auto exporter = typesIn(exporterText());
  const std::pair<const char*, const char*> shared[] = {
      {"quotecheck_build_info", "gauge"},
      {"quotecheck_xauusd_ticks_total", "counter"},
      {"quotecheck_feed_messages_total", "counter"},
      {"quotecheck_xauusd_last_tick_timestamp_seconds", "gauge"},
      {"quotecheck_tick_file_ticks", "gauge"},
      {"quotecheck_tick_file_last_tick_timestamp_seconds", "gauge"},
  };
  for (auto [name, type] : shared) {
    EXPECT_EQ(plugin.count(name) ? plugin.at(name) : "absent", type) << name;
    EXPECT_EQ(exporter.count(name) ? exporter.at(name) : "absent", type) << name;
  }
  for (const auto& [name, type] : plugin) {
    if (exporter.count(name)) {
      EXPECT_EQ(exporter.at(name), type) << name;
    }
  }
}

TEST(MetricVocabulary, BuildInfoNamesTheProgram) {
  EXPECT_NE(pluginText("h:1").find(
                "quotecheck_build_info{backend=\"h:1\",program=\"check_quotecheck\",version="),
            std::string::npos);
  EXPECT_NE(exporterText().find("quotecheck_build_info{program=\"quotecheck_exporter\",version="),
            std::string::npos);
}

// Two checks of two backends writing one file: each carries over its own
// last success, never the other's.
TEST(MetricVocabulary, TheLastSuccessIsCarriedOverByAllOfItsLabels) {
  const fs::path dir = freshDirectory("metric-vocabulary");
  const fs::path file = dir / "quotecheck.prom";
  std::ofstream(file) << "quotecheck_last_success_timestamp_seconds{backend=\"a:1\"} 100\n"
                      << "quotecheck_last_success_timestamp_seconds{backend=\"b:2\"} 200\n";
  EXPECT_EQ(lastSuccessIn(file.string(), "b:2"), 200);
  EXPECT_EQ(lastSuccessIn(file.string(), "a:1"), 100);
  EXPECT_EQ(lastSuccessIn(file.string(), "a:10"), std::nullopt);
  EXPECT_EQ(lastSuccessIn(file.string(), "c:3"), std::nullopt);
  const std::string failed = pluginText("b:2", lastSuccessIn(file.string(), "b:2"));
  EXPECT_NE(failed.find("quotecheck_last_success_timestamp_seconds{backend=\"b:2\"} 200\n"),
            std::string::npos)
      << failed;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quotecheck
