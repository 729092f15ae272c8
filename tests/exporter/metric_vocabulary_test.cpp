// One vocabulary: check_quotecheck's text file and quotecheck_exporter's
// scrape take every family, with its type and help, from
// base/metric_vocabulary.hpp, so each shared fact has one name, type and help.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/metric_vocabulary.hpp"
#include "exporter/metrics_text.hpp"
#include "plugin/prometheus_text.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

namespace fs = std::filesystem;

// Each family a text declares, with its HELP and TYPE as written.
struct Declared {
  std::string help;
  std::string type;
};

// Collects each family's HELP and TYPE text from exposition lines. Both prefixes are seven
// characters, so the name starts at index 7 and runs to the next space. For example, "# TYPE
// quotecheck_market_open gauge" gives the type "gauge". A family declared twice keeps its later
// text, and one with only a TYPE keeps an empty help.
std::map<std::string, Declared> declaredIn(const std::string& text) {
  std::map<std::string, Declared> families;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const bool help = line.starts_with("# HELP ");
    if (!help && !line.starts_with("# TYPE ")) continue;
    const auto space = line.find(' ', 7);
    const std::string name = line.substr(7, space - 7);
    // A line with no text after the name, such as "# TYPE x", stores an empty string rather than
    // failing.
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    (help ? families[name].help : families[name].type) = rest;
  }
  return families;
}

// Searches the vocabulary linearly and returns the first entry with this exact name, or null when
// no entry has it.
const MetricFamily* inVocabulary(std::string_view name) {
  for (const MetricFamily& f : kMetricVocabulary)
    if (f.name == name) return &f;
  return nullptr;
}

// Every family of `text` is the vocabulary's, with its type and help, and
// every sample comes after its family's TYPE.
testing::AssertionResult takesEveryFamilyFromTheVocabulary(const std::string& text) {
  // The map iterates in name order, so the first mismatch reported is the alphabetically first bad
  // family; checking stops there.
  for (const auto& [name, declared] : declaredIn(text)) {
    const MetricFamily* f = inVocabulary(name);
    if (!f) return testing::AssertionFailure() << name << " is not in the vocabulary";
    if (declared.type != f->type)
      return testing::AssertionFailure() << name << " is written as a " << declared.type
                                         << ", the vocabulary's is a " << f->type;
    if (declared.help != f->help)
      return testing::AssertionFailure() << name << " is written with the help \"" << declared.help
                                         << "\", the vocabulary's is \"" << f->help << "\"";
  }
  // In this second pass, only TYPE lines read so far are in `typed`. A sample that appears above
  // its family's TYPE line therefore fails even if the TYPE comes later.
  std::istringstream lines(text);
  std::set<std::string> typed;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("# TYPE ")) {
      typed.insert(line.substr(7, line.find(' ', 7) - 7));
      continue;
    }
    // HELP and any other comment lines are skipped. An empty line would yield an empty name and
    // fail, so the texts must contain no blank lines.
    if (line.starts_with("#")) continue;
    // The name ends at the first brace or space. For example, `quotecheck_build_info{program="x"}
    // 1` gives quotecheck_build_info.
    const std::string name = line.substr(0, line.find_first_of("{ "));
    bool ofATypedFamily = typed.count(name) > 0;
    // Histogram series belong to their base family. For example, `foo_bucket`, `foo_sum` and
    // `foo_count` pass once `foo` is typed.
    for (std::string_view suffix : {"_bucket", "_sum", "_count"})
      ofATypedFamily =
          ofATypedFamily ||
          (name.ends_with(suffix) && typed.count(name.substr(0, name.size() - suffix.size())) > 0);
    if (!ofATypedFamily)
      return testing::AssertionFailure() << "the sample " << line << " comes before its family";
  }
  return testing::AssertionSuccess();
}

// Fills the judge's findings and the tick file so the plugin has every gauge to write. Passing
// `lastSuccess` makes the check critical, so the earlier success time must be carried over instead
// of a new one.
std::string pluginText(const std::string& backend, std::optional<double> lastSuccess = {}) {
  RunRecord record;
  record.tickCount = 3;
  record.latestTick = MarketTick{};
  // The quote judge's findings, every gauge measured.
  record.quality = WindowQuality{};
  record.quality->judge.ticks = 3;
  record.quality->judge.lastPriceChange = 1765771200;
  record.quality->judge.spreadRatio = 1;
  record.quality->judge.referenceSpread = 0.5;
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

// Every family the exporter can write: a tick seen, the tick file watched,
// the process known and the market's state given.
std::string exporterText() {
  // Marks the tick file as watched and adds one tick, so the families that depend on them are
  // written too.
  ExporterMetrics metrics;
  metrics.tickFile.watched = true;
  metrics.quotes.ticks.add();
  ProcessStats process;
  // Chained assignments set all six process fields to 1.
  process.cpuSeconds = process.residentBytes = process.virtualBytes = 1;
  process.openFds = process.maxFds = process.startTime = 1;
  std::string text;
  appendMetricsText(text, metrics, process, MarketState{});
  return text;
}

// Every entry must have a unique name, one of three types and a non-empty help. A name ends in
// `_total` exactly when its type is counter.
TEST(MetricVocabulary, EachNameIsInTheVocabularyOnce) {
  std::set<std::string_view> names;
  for (const MetricFamily& f : kMetricVocabulary) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    EXPECT_TRUE(f.type == "counter" || f.type == "gauge" || f.type == "histogram") << f.name;
    EXPECT_EQ(f.name.ends_with("_total"), f.type == "counter") << f.name;
    EXPECT_FALSE(f.help.empty()) << f.name;
  }
}

// Covers the plugin when ok, the plugin when critical with a carried success, and the exporter.
TEST(MetricVocabulary, BothProgramsWriteEveryFamilyAsTheVocabularySpellsIt) {
  EXPECT_TRUE(takesEveryFamilyFromTheVocabulary(pluginText("localhost:7999")));
  EXPECT_TRUE(takesEveryFamilyFromTheVocabulary(pluginText("localhost:7999", 100)));
  EXPECT_TRUE(takesEveryFamilyFromTheVocabulary(exporterText()));
}

// Lists the families both programs share, with the one type each must have in both texts.
TEST(MetricVocabulary, SharedFactsHaveOneNameAndTypeInBothPrograms) {
  const auto plugin = declaredIn(pluginText("localhost:7999"));
  const auto exporter = declaredIn(exporterText());
  const std::pair<const char*, const char*> shared[] = {
      {"quotecheck_build_info", "gauge"},
      {"quotecheck_xauusd_ticks_total", "counter"},
      {"quotecheck_feed_messages_total", "counter"},
      {"quotecheck_xauusd_last_tick_timestamp_seconds", "gauge"},
      {"quotecheck_tick_file_ticks", "gauge"},
      {"quotecheck_tick_file_last_tick_timestamp_seconds", "gauge"},
      {"quotecheck_market_open", "gauge"},
      {"quotecheck_market_quotes_expected", "gauge"},
      {"quotecheck_market_next_change_timestamp_seconds", "gauge"},
      {"quotecheck_xauusd_crossed_quotes_total", "counter"},
      {"quotecheck_xauusd_nonpositive_prices_total", "counter"},
      {"quotecheck_xauusd_last_price_change_timestamp_seconds", "gauge"},
      {"quotecheck_xauusd_price_unchanged_seconds", "gauge"},
      {"quotecheck_xauusd_spread_ratio", "gauge"},
      {"quotecheck_xauusd_reference_spread_usd", "gauge"},
      {"quotecheck_xauusd_spread_blowout_ticks_total", "counter"},
      {"quotecheck_xauusd_price_jumps_total", "counter"},
      {"quotecheck_xauusd_price_jump_pending", "gauge"},
      {"quotecheck_xauusd_out_of_order_ticks_total", "counter"},
  };
  // After the listed names are erased, whatever remains in `both` is declared by both programs but
  // missing from the list.
  std::set<std::string> both;
  for (const auto& [name, declared] : plugin)
    if (exporter.count(name)) both.insert(name);
  for (auto [name, type] : shared) {
    // A listed family missing from a text compares as "absent", so the check fails rather than
    // throwing from `at`.
    EXPECT_EQ(plugin.count(name) ? plugin.at(name).type : "absent", type) << name;
    EXPECT_EQ(exporter.count(name) ? exporter.at(name).type : "absent", type) << name;
    both.erase(name);
  }
  // gtest streams the message only on failure, so `begin()` is dereferenced only when `both` is
  // non-empty.
  EXPECT_TRUE(both.empty()) << "shared, but not listed here: " << *both.begin();
}

// The plugin's label puts `backend` before `program`, while the exporter's has no `backend` at
// all.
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
  // "a:10" finds nothing, even though "a:1" starts it, so the lookup compares the whole label
  // value.
  EXPECT_EQ(lastSuccessIn(file.string(), "a:10"), std::nullopt);
  EXPECT_EQ(lastSuccessIn(file.string(), "c:3"), std::nullopt);
  // A critical check of b:2 must write back b:2's own 200, not a:1's 100.
  const std::string failed = pluginText("b:2", lastSuccessIn(file.string(), "b:2"));
  EXPECT_NE(failed.find("quotecheck_last_success_timestamp_seconds{backend=\"b:2\"} 200\n"),
            std::string::npos)
      << failed;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quotecheck
