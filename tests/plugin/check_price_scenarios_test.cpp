// The demo backend's spread scenario, played in-process so that its minute
// of the normal spread can be a second: check_quotecheck's run over a window
// that holds the widening finds the blowout.
#include <gtest/gtest.h>

#include <regex>

#include "demo_backend.hpp"
#include "plugin/check_result.hpp"
#include "plugin/check_run.hpp"
#include "plugin/parsed_check_options.hpp"
#include "run/run.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;

TEST(CheckPriceScenarios, ASpreadKTimesWiderIsABlowout) {
  const std::filesystem::path root = freshDirectory("quotecheck-price-scenario");
  backend::DemoCommand command =
      backend::parseDemoCommand(std::vector<std::string_view>{"--spread-times", "100"});
  ASSERT_EQ(command.error, "");
  backend::DemoOptions options = command.options;
  // With port 0, the port actually used is read back from start.backend.port for the check.
  options.port = 0;
  options.root = root;
  options.rate = 20;
  options.seed = 7;
  // The normal spread lasts one second, so inside the 3 s window the widening follows about a
  // second of reference quotes.
  options.spreadAfter = 1s;
  backend::DemoStart start = backend::startDemo(options);
  ASSERT_EQ(start.error.text, "");

  // Only the window is set here; host and port are replaced after the run configuration is built.
  OptionsParse parsed = parseCheckArguments({"-W", "3"});
  ASSERT_EQ(parsed.error, "");
  RunConfig config = checkRunConfig(parsed.options, LoginSettings{}, Clock::now());
  config.host = "127.0.0.1";
  config.port = start.backend.port;
  RunReport silent;
  const RunRecord record = runQuoteCheck(config, silent);
  // The demo is stopped and its directory removed before judging, since judgeRun works from the
  // record alone.
  backend::stopDemo(start.backend);
  std::filesystem::remove_all(root);

  const CheckResult result = judgeRun(record, parsed.options);
  // A spread 100 times its reference passes the default warning ratio of 50, and no critical
  // spread range is set, so the status is WARNING.
  EXPECT_EQ(statusName(result.status), "WARNING") << result.summary;
  EXPECT_TRUE(std::regex_match(
      result.summary,
      std::regex(R"(spread [0-9.]+ times its reference \(warning at or above 50\); [0-9]+ XAUUSD )"
                 R"(ticks in 3(\.[0-9])? s, latest .*)")))
      << result.summary;
  ASSERT_TRUE(record.quality);
  EXPECT_GT(record.quality->judge.blowoutTicks, 0u);
  // The spread figure's warning field carries the derived "@50:", and the blowout count follows
  // it.
  EXPECT_NE(result.perfdata.find(";@50:;;0; blowouts="), std::string::npos) << result.perfdata;
}

}  // namespace
}  // namespace quotecheck
