// Each scenario flag of the demo backend, played to the checker: the backend
// started in-process with the flag on an ephemeral port, one run with a short
// window, and the lines that diagnose the scenario.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "demo_backend.hpp"
#include "run/run.hpp"
#include "support/captured_run.hpp"
#include "support/case_name.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct ScenarioCase {
  const char* name;
  std::vector<std::string_view> args;  // the backend's command line
  std::vector<std::string> expected;   // lines that hold these texts, in this order
  std::vector<std::string> absent;     // texts no line holds
  std::chrono::milliseconds window = 1500ms;
  int status = 0;  // the run's exit status
};

void PrintTo(const ScenarioCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kNoTicks = "⚠️  No XAUUSD ticks received in 30 seconds";
const std::string kClosed = "⚠️  WebSocket closed unexpectedly";
const std::string k401 = "/ws: handshake answered with HTTP 401 Unauthorized";
const std::string kFallback = "📁 Falling back to tick file monitoring...";

const ScenarioCase kCases[] = {
    // The real program ends at the fatal line with status 1 (the connection
    // stages' death tests hold that); here the run reports it and returns.
    {"health-silent",
     {"--health-silent"},
     {"[1/4] Checking backend server...", "/health: no answer within 300 ms"},
     {"[2/4]", "✅", "refused"},
     1500ms,
     1},
    {"normal",
     {},
     {"✅ Auth token acquired", "✅ WebSocket connected successfully",
      "✅ [  1] XAUUSD: ", "✅ SUCCESS: Received "},
     {"❌"}},
    {"login-silent",
     {"--login-silent"},
     {"⚠️  Login endpoint not responding: ",
      "   Attempting WebSocket connection without auth...", k401, kFallback},
     {"Auth token acquired"}},
    {"login-down",
     {"--login-down"},
     {"[2/4] Authenticating...", "[3/4] Connecting to WebSocket feed...", k401, kFallback},
     {"Auth token acquired", "Login endpoint"}},
    {"login-rejected",
     {"--login-rejected"},
     {"[2/4] Authenticating...", "[3/4] Connecting to WebSocket feed...", k401, kFallback},
     {"Auth token acquired", "Login endpoint"}},
    {"feed-refused",
     {"--feed-refused"},
     {"✅ Auth token acquired", "/ws: handshake answered with HTTP 503 Service Unavailable",
      kFallback, "📊 Monitoring tick files for XAUUSD updates..."},
     {"[4/4]"}},
    {"market-closed",
     {"--market-closed"},
     {"✅ WebSocket connected successfully", kNoTicks, "   📁 No tick file for today ("},
     {"First tick received", "❌"}},
    {"no-xauusd",
     {"--no-xauusd"},
     {"📊 First tick received: ", kNoTicks, "   📁 No tick file for today ("},
     {"XAUUSD (LP", "❌"}},
    {"coarse-throttle",
     {"--coarse-throttle"},
     {"✅ WebSocket connected successfully", kNoTicks, "   📁 No tick file for today ("},
     {"❌"}},
    {"malformed-tick",
     {"--malformed-tick"},
     {"✅ WebSocket connected successfully", "❌ WebSocket read error: ", kClosed},
     {"Test Complete"}},
    {"stale-ticks",
     {"--stale-ticks"},
     {kNoTicks, "   📁 Found ", "   Latest tick: Bid="},
     {"Found 0 ticks", "❌"}},
    // Quotes reach the backend's file, but none of its clients.
    {"silent-feed-with-ticks",
     {"--silent-feed-with-ticks"},
     {"✅ WebSocket connected successfully", kNoTicks, "   📁 Found ", "   Latest tick: Bid="},
     {"First tick received", "Found 0 ticks", "❌"}},
    {"empty-tick-file",
     {"--empty-tick-file"},
     {kNoTicks, "   📁 Found 0 ticks in today's file"},
     {"Latest tick", "❌"}},
    {"drop-after",
     {"--drop-after", "1"},
     {"✅ [  1] XAUUSD: ", "❌ WebSocket read error: the connection was closed without a close frame",
      kClosed},
     {"Test Complete"},
     3s},
    {"close-after",
     {"--close-after", "1"},
     {"✅ [  1] XAUUSD: ",
      "❌ WebSocket read error: the backend closed the feed with status 1001 (feed closed)",
      kClosed},
     {"Test Complete"},
     3s},
    // The first feed of a flapping backend ends with the close frame.
    {"flap",
     {"--flap", "1"},
     {"✅ [  1] XAUUSD: ",
      "❌ WebSocket read error: the backend closed the feed with status 1001 (feed closed)",
      kClosed},
     {"Test Complete"},
     3s},
    {"flood",
     {"--flood", "50"},
     {"✅ [ 50] XAUUSD: ",
      "❌ WebSocket read error: the backend closed the feed with status 1000 (flood done)", kClosed},
     {"[ 51]", "Test Complete"}},
    // quotecheck does not judge the age of the ticks it shows; check_quotecheck
    // does (its end-to-end tests run these two).
    {"ticks-ahead", {"--ticks-ahead", "3600"}, {"✅ [  1] XAUUSD: ", "✅ SUCCESS: Received "}, {"❌"}},
    {"millisecond-ticks",
     {"--millisecond-ticks"},
     {"✅ [  1] XAUUSD: ", "✅ SUCCESS: Received "},
     {"❌"}},
    // Nor does it judge the prices: the quote judge does (the price
    // scenarios' own tests).
    {"frozen-after", {"--frozen-after", "1"}, {"✅ [  1] XAUUSD: ", "✅ SUCCESS: Received "}, {"❌"}},
    {"spike-every", {"--spike-every", "2"}, {"✅ [  1] XAUUSD: ", "✅ SUCCESS: Received "}, {"❌"}},
    {"spread-times",
     {"--spread-times", "100"},
     {"✅ [  1] XAUUSD: ", "✅ SUCCESS: Received "},
     {"❌"}},
    {"stamps-backwards",
     {"--stamps-backwards"},
     {"✅ [  1] XAUUSD: ", "✅ SUCCESS: Received "},
     {"❌"}},
    {"realistic", {"--realistic"}, {"✅ [  1] XAUUSD: ", "✅ SUCCESS: Received "}, {"❌"}},
};

class DemoScenario : public testing::TestWithParam<ScenarioCase> {
 protected:
  void SetUp() override { root = freshDirectory("quotecheck-scenario"); }
  void TearDown() override { fs::remove_all(root); }

  // The backend as its command line sets it, on an ephemeral port in a fresh
  // root, with a quick market; a run against it; what the run printed.
  std::vector<std::string> runAgainstScenario(const ScenarioCase& c) {
    backend::DemoCommand command = backend::parseDemoCommand(c.args);
    EXPECT_EQ(command.error, "");
    backend::DemoOptions options = command.options;
    options.port = 0;
    options.root = root;
    options.rate = 50;
    options.seed = 7;
    // The backend writes, and the run reads, the test's day's file: midnight
    // between the two changes nothing.
    options.day = testDay();
    backend::DemoStart start = backend::startDemo(options);
    EXPECT_EQ(start.error.text, "");
    RunConfig config = testConfig(start.backend.port, root / "data/ticks/XAUUSD");
    config.window = c.window;
    config.httpTimeout = 300ms;
    CapturedRun run = runCaptured(config);
    EXPECT_EQ(run.result.exitStatus, c.status);
    backend::stopDemo(start.backend);
    return run.lines;
  }

  fs::path root;
};

TEST_P(DemoScenario, TheCheckerPrintsItsDiagnosis) {
  const ScenarioCase& c = GetParam();
  std::vector<std::string> lines = runAgainstScenario(c);
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  auto at = lines.begin();
  for (const std::string& start : c.expected) {
    at = std::find_if(at, lines.end(),
                      [&](const std::string& l) { return l.find(start) != std::string::npos; });
    ASSERT_NE(at, lines.end()) << "no line holding \"" << start << "\" in its place in\n" << all;
    ++at;
  }
  for (const std::string& text : c.absent)
    EXPECT_EQ(all.find(text), std::string::npos) << "\"" << text << "\" in\n" << all;
}

INSTANTIATE_TEST_SUITE_P(Flags, DemoScenario, testing::ValuesIn(kCases),
                         [](const auto& info) { return caseName(info.param.name); });

// Every scenario flag has its case above.
TEST(DemoScenarioTable, CoversEveryFlag) {
  for (const backend::ScenarioFlag& flag : backend::scenarioFlags()) {
    std::string arg = "--" + std::string(flag.name);
    bool covered = std::any_of(std::begin(kCases), std::end(kCases), [&](const ScenarioCase& c) {
      return !c.args.empty() && c.args[0] == arg;
    });
    EXPECT_TRUE(covered) << arg;
  }
}

// Usage errors name the option, never a value given with it.
TEST(DemoCommandLine, UsageErrorsNameTheOptionNeverTheValue) {
  struct Case {
    std::vector<std::string_view> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--password=x"}, "unknown option --password"},
      {{"--pass=x"}, "unknown option --pass"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--port=8000"}, "--port takes its value as the next argument"},
      {{"--drop-after=x"}, "--drop-after takes its value as the next argument"},
      {{"--stale-ticks=x"}, "--stale-ticks takes no value"},
      {{"x"}, "unexpected argument 1: not an option"},
      {{"--seed", "3", "x"}, "unexpected argument 3: not an option"},
      {{"--port"}, "--port needs a value"},
      {{"--port", "x"}, "--port needs a port number (0: any free port)"},
      {{"--rate", "x"}, "--rate needs a positive number"},
      {{"--duration", "x"}, "--duration needs a whole number above 0"},
  };
  for (const Case& c : cases) {
    backend::DemoCommand command = backend::parseDemoCommand(c.args);
    EXPECT_EQ(command.error, c.error) << c.args[0];
  }
}

}  // namespace
}  // namespace quotecheck
