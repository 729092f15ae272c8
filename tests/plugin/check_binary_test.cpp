// The built check_quotecheck against the demo backend program on ephemeral
// ports, and its Prometheus text file through promtool and a real
// node_exporter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

#include "support/backend_clients.hpp"
#include "support/child_process.hpp"
#include "support/demo_backend_child.hpp"
#include "support/test_backend.hpp"
#include "support/wall_clock.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The demo backend program, from this build.
struct DemoBackend : quotecheck::DemoBackend {
  DemoBackend(const fs::path& root, std::vector<std::string> flags)
      : quotecheck::DemoBackend(QUOTECHECK_BACKEND_BINARY, root, std::move(flags)) {}
};

// Silence is judged at any hour of the week, unless a test gives its own
// market hours.
std::vector<std::string> alwaysOpenUnlessGiven(std::vector<std::string> args) {
  for (const auto& arg : args)
    if (arg.starts_with("--market-hours")) return args;
  args.insert(args.end(), {"--market-hours", "always"});
  return args;
}

ChildResult runCheck(std::vector<std::string> args) {
  args = alwaysOpenUnlessGiven(std::move(args));
  args.insert(args.begin(), CHECK_QUOTECHECK_BINARY);
  return runChild(args, fs::temp_directory_path());
}

std::string fileText(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// promtool's linter: no error, no complaint.
void expectPromtoolAccepts(const fs::path& file) {
  ASSERT_NE(std::string(PROMTOOL), "") << "promtool missing: apt-get install prometheus";
  ChildResult lint = runChild(
      {"/bin/sh", "-c", std::string("exec \"$0\" check metrics < \"$1\""), PROMTOOL, file.string()},
      file.parent_path());
  EXPECT_EQ(lint.exitStatus, 0) << file << ": " << lint.outText;
  for (auto& line : lint.errLines) ADD_FAILURE() << file << ": " << line;
}

// The value of the one sample of `metric` whose labels hold `labels`; NaN when absent.
double sampleValue(const std::string& text, const std::string& metric,
                   const std::string& labels = "") {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(metric + "{") || line.find(labels) == std::string::npos) continue;
    return std::stod(line.substr(line.rfind(' ') + 1));
  }
  return std::nan("");
}

// Today's local date, as a child started now names its tick file.
std::string localToday() {
  return localDate(std::time(nullptr));
}

std::string statusWordOf(std::string state) {
  for (char& c : state) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return state;
}

class CheckBinary : public testing::Test {
 protected:
  void SetUp() override { root = freshDirectory("quotecheck-check-binary"); }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

struct ScenarioCase {
  std::vector<std::string> backendFlags;
  std::vector<std::string> checkArgs;
  int exitStatus;
  std::string line;  // a regular expression for the whole first line
};

TEST_F(CheckBinary, DemoScenariosGiveTheirExitStatusAndLine) {
  const std::string perfdata =
      R"( \| ticks=[0-9]+;;1:;0; messages=[0-9]+;;;0;( age=[0-9.]+s;;;0;)? health=[0-9.]+s.*)";
  const ScenarioCase cases[] = {
      {{},
       {"-W", "2"},
       0,
       R"(QUOTECHECK OK - [0-9]+ XAUUSD ticks in 2(\.[0-9])? s, latest Bid=[0-9.]+ Ask=[0-9.]+ LP=\S+, [0-9.]+ s old)" +
           perfdata},
      {{"--market-closed"},
       {"-W", "1"},
       2,
       "QUOTECHECK CRITICAL - 0 XAUUSD ticks in 1(\\.[0-9])? s \\(critical below 1\\); 0 feed "
       "messages" +
           perfdata},
      {{"--no-xauusd"},
       {"-W", "1"},
       2,
       "QUOTECHECK CRITICAL - 0 XAUUSD ticks in 1(\\.[0-9])? s \\(critical below 1\\); [1-9][0-9]* "
       "feed "
       "messages" +
           perfdata},
      {{"--feed-refused"},
       {"-W", "1", "--tick-root", root.string()},
       2,
       R"(QUOTECHECK CRITICAL - feed refused: ws://localhost:[0-9]+/ws: handshake answered with )"
       // The demo may not have written its first tick yet.
       R"(HTTP 503 Service Unavailable; tick file: ([0-9]+ ticks, latest [0-9:]{8}|no ticks|)"
       R"(none for [0-9-]{10}))" +
           perfdata},
      // The demo's feed wants a token, so a failed login also closes the feed.
      // The login's cause first: the feed's refusal follows from it.
      {{"--login-down"},
       {"-W", "1"},
       2,
       R"(QUOTECHECK CRITICAL - login gave no token: answered HTTP 500 without a token; feed )"
       R"(refused: ws://localhost:[0-9]+/ws: handshake answered with HTTP 401 Unauthorized)" +
           perfdata},
      {{"--drop-after", "1"},
       {"-W", "5"},
       2,
       R"(QUOTECHECK CRITICAL - feed closed after 1(\.[0-9])? s: .+)" + perfdata},
      {{"--flood", "3000"},
       {"-W", "5"},
       2,
       R"(QUOTECHECK CRITICAL - feed closed after [0-9.]+ s: .*1000.*, 3000 XAUUSD ticks; .*)" +
           perfdata},
      // The health check's own 10-second limit, then CRITICAL.
      {{"--health-silent"},
       {"-W", "1"},
       2,
       R"(QUOTECHECK CRITICAL - backend not answering: GET http://localhost:[0-9]+/health: no )"
       R"(answer within 10 s \| ticks=0;;1:;0; messages=0;;;0; health=10\.[0-9]+s market_open=1;;;0;1)"},
      {{"--login-rejected"},
       {"-W", "1"},
       2,
       R"(QUOTECHECK CRITICAL - login gave no token: answered HTTP 401 without a token; feed )"
       R"(refused: ws://localhost:[0-9]+/ws: handshake answered with HTTP 401 Unauthorized)" +
           perfdata},
      {{"--malformed-tick"},
       {"-W", "5"},
       2,
       R"(QUOTECHECK CRITICAL - feed closed after [0-9.]+ s: tick field "bid": expected a )"
       R"(number, got a string, 0 XAUUSD ticks \(critical below 1\); [0-9]+ feed messages)" +
           perfdata},
      // The price scenarios: each fault the quote judge finds, with its
      // status; the price stands still from 1 s after the backend's start.
      {{"--frozen-after", "1"},
       {"-W", "4", "--frozen-after", "2"},
       2,
       R"(QUOTECHECK CRITICAL - price unchanged for [2-9](\.[0-9])? s \(critical at or above 2\); )"
       R"([0-9]+ XAUUSD ticks in 4(\.[0-9])? s, latest .*)" +
           perfdata},
      {{"--spike-every", "4"},
       {"-W", "3"},
       1,
       R"(QUOTECHECK WARNING - [1-9][0-9]* price outliers; [0-9]+ XAUUSD ticks in 3(\.[0-9])? s, )"
       R"(latest .*)" +
           perfdata},
      {{"--stamps-backwards"},
       {"-W", "3"},
       1,
       R"(QUOTECHECK WARNING - [1-9][0-9]* ticks stamped earlier than the tick before; [0-9]+ )"
       R"(XAUUSD ticks in 3(\.[0-9])? s, latest .*)" +
           perfdata},
      // The healthy day's first seconds: nothing found.
      {{"--realistic"},
       {"-W", "3"},
       0,
       R"(QUOTECHECK OK - [0-9]+ XAUUSD ticks in 3(\.[0-9])? s, latest Bid=[0-9.]+ Ask=[0-9.]+ )"
       R"(LP=\S+, [0-9.]+ s old)" +
           perfdata},
      {{"--stale-ticks"},
       {"-W", "1", "--tick-root", root.string()},
       2,
       R"(QUOTECHECK CRITICAL - 0 XAUUSD ticks in 1(\.[0-9])? s \(critical below 1\); 0 feed )"
       R"(messages; )"
       R"(tick file: [0-9]+ )"
       R"(ticks, latest [0-9:]{8})" +
           perfdata},
  };
  for (const auto& c : cases) {
    const std::string dayBefore = localToday();
    DemoBackend backend(root, c.backendFlags);
    std::vector<std::string> args = c.checkArgs;
    args.insert(args.end(), {"-p", std::to_string(backend.port)});
    ChildResult result = runCheck(args);
    const std::string dayAfter = localToday();
    const std::string flags = c.backendFlags.empty() ? "healthy" : c.backendFlags[0];
    EXPECT_EQ(result.exitStatus, c.exitStatus) << flags << ": " << result.outText;
    ASSERT_FALSE(result.outText.empty()) << flags;
    EXPECT_EQ(result.outText.find('\n'), result.outText.size() - 1) << flags;
    std::string line = result.outText.substr(0, result.outText.size() - 1);
    // Across midnight the check looks for the new day's file, which the
    // backend, which wrote the old day's, has not written.
    const bool crossed = dayAfter != dayBefore &&
                         line.find("; tick file: none for " + dayAfter + " |") != std::string::npos;
    EXPECT_TRUE(crossed || std::regex_match(line, std::regex(c.line))) << flags << ": " << line;
    // Nothing goes to standard error.
    EXPECT_TRUE(result.errLines.empty()) << flags << ": " << result.errLines.front();
  }
}

TEST_F(CheckBinary, AStoppedBackendIsCriticalAtOnce) {
  const auto started = Clock::now();
  ChildResult result = runCheck({"-H", "127.0.0.1", "-p", std::to_string(closedPort())});
  // No stage waits for a time limit when the port is closed.
  EXPECT_LT(Clock::now() - started, 5s);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_TRUE(std::regex_match(
      result.outText,
      std::regex(
          R"(QUOTECHECK CRITICAL - backend not answering: GET http://127\.0\.0\.1:[0-9]+)"
          R"(/health: Connection refused \| ticks=0;;1:;0; messages=0;;;0; health=[0-9.]+s market_open=1;;;0;1\n)")))
      << result.outText;
}

TEST_F(CheckBinary, UsageErrorsAreUnknownHelpAndVersionAreNot) {
  struct Case {
    std::vector<std::string> args;
    int exitStatus;
    std::string firstLine;  // a regular expression for the first line of standard output
    std::string rest;       // the lines after it: exactly, or for help how they start and end
  };
  const Case cases[] = {
      {{"--bogus"}, 3, "QUOTECHECK UNKNOWN - unknown option '--bogus'", ""},
      {{"--password=x"}, 3, "QUOTECHECK UNKNOWN - unknown option '--password'", ""},
      {{"--pass=x"}, 3, "QUOTECHECK UNKNOWN - unknown option '--pass'", ""},
      {{"-c", "10:1"},
       3,
       "QUOTECHECK UNKNOWN - --critical needs a range: N, N:, ~:N, N:M or @N:M",
       ""},
      {{"-w", "@"}, 3, "QUOTECHECK UNKNOWN - --warning needs a range: N, N:, ~:N, N:M or @N:M", ""},
      {{"-W", "0"}, 3, "QUOTECHECK UNKNOWN - --window needs whole seconds from 1 to 300", ""},
      {{"-V"}, 0, "check_quotecheck [0-9A-Za-z.-]+", ""},
      // Help ends with a line feed, as every line does.
      {{"--help"}, 0, "check_quotecheck [^\n]+", "Usage: check_quotecheck "},
      {{"-h"}, 0, "check_quotecheck [^\n]+", "Usage: check_quotecheck "},
  };
  // The help is long: it is looked at by its parts, which std::regex, whose
  // matching recurses for each character, could not take whole on a
  // sanitizer's stack.
  for (const auto& c : cases) {
    ChildResult result = runCheck(c.args);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.args[0];
    const std::size_t end = result.outText.find('\n');
    ASSERT_NE(end, std::string::npos) << c.args[0] << ": " << result.outText;
    EXPECT_TRUE(std::regex_match(result.outText.substr(0, end), std::regex(c.firstLine)))
        << result.outText;
    const std::string rest = result.outText.substr(end + 1);
    if (c.exitStatus != 0 || c.rest.empty()) {
      EXPECT_EQ(rest, c.rest) << c.args[0];
      continue;
    }
    EXPECT_TRUE(rest.starts_with(c.rest)) << rest;
    EXPECT_NE(rest.find("\n     --tick-root DIR"), std::string::npos) << rest;
    EXPECT_TRUE(rest.ends_with("seconds.\n")) << rest;
  }
  // A password given as an option shows nowhere: not in the status line, not
  // in the usage on standard error.
  for (const char* arg : {"--password=x7hunter2", "--pass=x7hunter2"}) {
    ChildResult result = runCheck({arg});
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.outText.find("x7hunter2"), std::string::npos) << result.outText;
    for (const std::string& line : result.errLines)
      EXPECT_EQ(line.find("x7hunter2"), std::string::npos) << line;
  }
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The long output is plain: no "|" (which would start performance data), no
// character beyond ASCII (the console's emoji and boxes), no claim the check
// cannot make.
void expectPlainLongOutput(const std::vector<std::string>& lines) {
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find('|'), std::string::npos) << lines[i];
    for (char c : lines[i]) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "not plain: " << lines[i];
    EXPECT_EQ(lines[i].find("throttling"), std::string::npos) << lines[i];
  }
}

// -v: after the status line, one line a stage (what was asked, what came
// back, how long it took), then the window's figures and the judge's.
TEST_F(CheckBinary, VerboseGivesALineAStageThenTheWindowsFigures) {
  DemoBackend backend(root, {});
  const std::string port = std::to_string(backend.port);
  ChildResult result = runCheck({"-v", "-W", "2", "-p", port});
  EXPECT_EQ(result.exitStatus, 0) << result.outText;
  const std::vector<std::string> lines = linesOf(result.outText);
  const std::string seconds = R"([0-9]+(\.[0-9]+)? s)";
  const std::string expected[] = {
      R"(QUOTECHECK OK - [0-9]+ XAUUSD ticks in 2(\.[0-9])? s, .* \| ticks=.*)",
      "health check: GET http://localhost:" + port + "/health answered HTTP 200 in " + seconds,
      "login: POST http://localhost:" + port + "/api/v1/login answered HTTP 200 with a token in " +
          seconds,
      "feed: ws://localhost:" + port + "/ws opened with the token in " + seconds,
      "window: watched " + seconds +
          " of 2 s: [1-9][0-9]* XAUUSD ticks in [1-9][0-9]* feed "
          "messages, the first " +
          seconds + " after the feed opened(, the longest gap " + seconds + ")?",
      R"(latest tick: Bid=[0-9.]+ Ask=[0-9.]+ LP=\S+, stamped [0-9]+ \([0-9:]{8}\), -?[0-9.]+ s )"
      R"(before the window's end)",
      "quote judge: frozen after 40 s, a blowout at 50 times the reference spread, a spike beyond "
      "10 MADs of the last 50 mid-quotes",
      R"(quotes: [1-9][0-9]* price changes in [1-9][0-9]* XAUUSD ticks, unchanged for [0-9.]+ s )"
      R"(at the last, spread [0-9.]+ times its reference of [0-9.]+)",
      "quote faults: 0 blowouts, 0 outliers, 0 level shifts, no jump pending, 0 stamped earlier, 0 "
      "repeats, 0 crossed, 0 at zero or below",
      "market: open, quotes expected",
  };
  ASSERT_EQ(lines.size(), std::size(expected)) << result.outText;
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];
  expectPlainLongOutput(lines);
  EXPECT_TRUE(result.errLines.empty()) << result.errLines.front();
}

// Failed stages say what they asked and what came instead; a stage cut by
// the bound, and a tick file looked at, have their lines.
TEST_F(CheckBinary, VerboseNamesWhatFailedAndTheTickFile) {
  {
    DemoBackend backend(root, {"--login-rejected"});
    const std::string port = std::to_string(backend.port);
    ChildResult result =
        runCheck({"-v", "-W", "1", "-p", port, "--tick-root", (root / "elsewhere").string()});
    EXPECT_EQ(result.exitStatus, 2) << result.outText;
    const std::vector<std::string> lines = linesOf(result.outText);
    ASSERT_EQ(lines.size(), 6u) << result.outText;
    EXPECT_TRUE(std::regex_match(
        lines[2], std::regex("login: POST http://localhost:" + port +
                             R"(/api/v1/login answered HTTP 401 without a token in [0-9.]+ s)")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(
        lines[3], std::regex(R"(feed: not opened without a token in [0-9.]+ s: ws://localhost:)" +
                             port + R"(/ws: handshake answered with HTTP 401 Unauthorized)")))
        << lines[3];
    EXPECT_EQ(lines[4],
              "tick file: --tick-root " + (root / "elsewhere").string() + " does not exist");
    EXPECT_EQ(lines[5], "market: open, quotes expected");
    expectPlainLongOutput(lines);
  }
  DemoBackend backend(root, {"--health-silent"});
  const std::string port = std::to_string(backend.port);
  ChildResult result = runCheck({"-v", "-W", "1", "-t", "2", "-p", port});
  EXPECT_EQ(result.exitStatus, 3) << result.outText;
  const std::vector<std::string> lines = linesOf(result.outText);
  ASSERT_EQ(lines.size(), 4u) << result.outText;
  EXPECT_TRUE(std::regex_match(
      lines[1], std::regex(R"(health check: no answer in 2\.[0-9]+ s: GET http://localhost:)" +
                           port + R"(/health: cut at the run's deadline)")))
      << lines[1];
  EXPECT_EQ(lines[2], "bound: the check's 2 s (-t) passed in the health check");
  EXPECT_EQ(lines[3], "market: open, quotes expected");
}

// The price stands still from 1 s after the backend's start; a window that
// opens after that sees no move at all, and is too short to call it frozen.
TEST_F(CheckBinary, AWindowTooShortToJudgeAFreezeSaysSo) {
  DemoBackend backend(root, {"--frozen-after", "1"});
  // The backend's own clock started before its start line was read.
  std::this_thread::sleep_for(1500ms);
  const std::string port = std::to_string(backend.port);
  const std::string too = R"(price unchanged over all [2-9][0-9]* XAUUSD ticks \([0-9.]+ s\): )"
                          R"(window too short to judge a freeze \(frozen after 40 s\))";
  const struct {
    std::vector<std::string> args;
    int exitStatus;
    std::string line;
  } cases[] = {
      {{}, 1, "QUOTECHECK WARNING - " + too + "; [0-9]+ XAUUSD ticks in 2(\\.[0-9])? s, .*"},
      {{"--short-window", "unknown"}, 3, "QUOTECHECK UNKNOWN - " + too + "; .*"},
      {{"--short-window", "ok"},
       0,
       "QUOTECHECK OK - [0-9]+ XAUUSD ticks in .*, " + too + " \\| .*"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-W", "2", "-p", port};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildResult result = runCheck(args);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.outText;
    EXPECT_TRUE(std::regex_match(linesOf(result.outText).at(0), std::regex(c.line)))
        << result.outText;
  }
}

// A root that cannot be read says why, told apart from a good root without
// today's file: missing, no tick directory, not a directory, no permission
// (as a user without rights: root enters anything).
TEST_F(CheckBinary, ATickRootThatCannotBeReadSaysWhy) {
  DemoBackend backend(root, {"--market-closed"});
  const std::string port = std::to_string(backend.port);
  const fs::path good = root / "good";
  fs::create_directories(good / "data/ticks/XAUUSD");
  const fs::path bare = root / "bare";
  fs::create_directories(bare);
  const fs::path file = root / "file";
  std::ofstream(file) << "x";
  // The check takes its own date: the day's and the next one's paths are
  // set alike, and the line names one of the two.
  const std::time_t now = std::time(nullptr);
  const std::string date = "(" + localDate(now) + "|" + localDate(now + 120) + ")";
  const fs::path notAFile = root / "not-a-file";
  for (std::time_t at : {now, now + 120})
    fs::create_directories(notAFile / "data/ticks/XAUUSD" / (localDate(at) + ".json"));
  const struct {
    fs::path tickRoot;
    std::string says;  // a regular expression
  } cases[] = {
      {good, "tick file: none for " + date},
      {root / "nowhere",
       "tick file: --tick-root " + (root / "nowhere").string() + " does not exist"},
      {bare, "tick file: no data/ticks/XAUUSD under --tick-root " + bare.string()},
      {file, "tick file: --tick-root " + file.string() + " is not a directory"},
      {notAFile, "tick file: " + (notAFile / "data/ticks/XAUUSD").string() + "/" + date +
                     R"(\.json is not a regular file)"},
  };
  for (const auto& c : cases) {
    ChildResult result = runCheck({"-W", "1", "-p", port, "--tick-root", c.tickRoot.string()});
    EXPECT_EQ(result.exitStatus, 2) << result.outText;
    EXPECT_TRUE(std::regex_match(
        result.outText,
        std::regex(R"(QUOTECHECK CRITICAL - 0 XAUUSD ticks in 1(\.[0-9])? s \(critical below 1\); )"
                   R"(0 feed messages; )" +
                   c.says + R"( \| .*\n)")))
        << result.outText;
  }
  // A healthy feed does not read the file, but a root that cannot be
  // reached is told at once.
  fs::create_directories(root / "healthy");
  DemoBackend healthy(root / "healthy", {});
  ChildResult told = runCheck(
      {"-W", "1", "-p", std::to_string(healthy.port), "--tick-root", (root / "nowhere").string()});
  EXPECT_EQ(told.exitStatus, 0) << told.outText;
  EXPECT_TRUE(std::regex_match(
      told.outText,
      std::regex(R"(QUOTECHECK OK - [0-9]+ XAUUSD ticks in .*; tick file: --tick-root )" +
                 (root / "nowhere").string() + R"( does not exist \| .*\n)")))
      << told.outText;
  // Not ours to enter: a root, and a tick directory below a good root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the check as a user without rights";
  ASSERT_NE(std::string(SETPRIV), "") << "setpriv missing: apt-get install util-linux";
  fs::permissions(root, fs::perms::owner_all | fs::perms::others_exec);
  const fs::path closed = root / "closed";
  fs::create_directories(closed / "data/ticks/XAUUSD");
  fs::permissions(closed, fs::perms::owner_all);
  const fs::path closedFile = root / "closed-file";
  const fs::path tickDir = closedFile / "data/ticks/XAUUSD";
  fs::create_directories(tickDir);
  for (fs::path p = tickDir; p != root; p = p.parent_path())
    fs::permissions(p, fs::perms::owner_all | fs::perms::others_exec);
  for (std::time_t at : {now, now + 120}) {
    const fs::path dayFile = tickDir / (localDate(at) + ".json");
    std::ofstream(dayFile) << "[]";
    fs::permissions(dayFile, fs::perms::owner_read | fs::perms::owner_write);
  }
  const std::pair<fs::path, std::string> denied[] = {
      {closed, "tick file: no permission to enter --tick-root " + closed.string()},
      {closedFile, "tick file: no permission to read " + tickDir.string() + "/" + date + "\\.json"},
  };
  for (const auto& [tickRoot, says] : denied) {
    ChildResult result = runChild(
        {SETPRIV, "--reuid=65534", "--regid=65534", "--clear-groups", CHECK_QUOTECHECK_BINARY,
         "--market-hours", "always", "-W", "1", "-p", port, "--tick-root", tickRoot.string()},
        fs::temp_directory_path());
    EXPECT_EQ(result.exitStatus, 2) << result.outText;
    EXPECT_TRUE(std::regex_match(result.outText,
                                 std::regex(R"(QUOTECHECK CRITICAL - 0 XAUUSD ticks in .*; 0 feed )"
                                            R"(messages; )" +
                                            says + R"( \| .*\n)")))
        << result.outText;
  }
}

TEST_F(CheckBinary, ThePrometheusTextPassesPromtoolAndIsScrapedByNodeExporter) {
  ASSERT_NE(std::string(PROMTOOL), "") << "promtool missing: apt-get install prometheus";
  ASSERT_NE(std::string(NODE_EXPORTER), "")
      << "node_exporter missing: apt-get install prometheus-node-exporter";
  const fs::path textfiles = root / "textfiles";
  fs::create_directories(textfiles);
  const fs::path healthy = textfiles / "healthy.prom";
  const fs::path down = textfiles / "down.prom";

  DemoBackend backend(root, {});
  const std::string port = std::to_string(backend.port);
  EXPECT_EQ(runCheck({"-W", "2", "-p", port, "--prometheus-textfile", healthy.string()}).exitStatus,
            0);
  const std::string closed = std::to_string(closedPort());
  EXPECT_EQ(runCheck({"-p", closed, "--prometheus-textfile=" + down.string()}).exitStatus, 2);
  // Only the finished files are left in the directory.
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(textfiles)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"down.prom", "healthy.prom"}));

  for (const fs::path& file : {healthy, down}) expectPromtoolAccepts(file);

  const unsigned short exporterPort = closedPort();
  BackgroundChild exporter =
      startChild({NODE_EXPORTER, "--web.listen-address=127.0.0.1:" + std::to_string(exporterPort),
                  "--collector.disable-defaults", "--collector.textfile",
                  "--collector.textfile.directory=" + textfiles.string()});
  ASSERT_GT(exporter.pid, 0);
  // Its log says when it listens.
  ASSERT_TRUE(awaitLine(exporter, "Listening on"));
  backend::clients::HttpReply scrape =
      backend::clients::exchange(exporterPort, backend::clients::request("GET", "/metrics"), 10s);
  EXPECT_FALSE(scrape.ec) << scrape.ec.message();
  EXPECT_EQ(scrape.status, 200u);
  const std::string& metrics = scrape.body;
  stopChild(exporter);

  const std::string up = "{backend=\"localhost:" + port + "\"}";
  const std::string gone = "{backend=\"localhost:" + closed + "\"}";
  for (const std::string& expected :
       {"quotecheck_up" + up + " 1", "quotecheck_success" + up + " 1",
        "quotecheck_status" + up + " 0", "quotecheck_up" + gone + " 0",
        "quotecheck_status" + gone + " 2",
        "quotecheck_stage_ok{backend=\"localhost:" + port + "\",stage=\"first_tick\"} 1",
        std::string("# TYPE quotecheck_last_run_timestamp_seconds gauge"),
        std::string("node_textfile_scrape_error 0")})
    EXPECT_NE(metrics.find(expected), std::string::npos) << expected << "\n" << metrics;
  for (const char* name :
       {"quotecheck_xauusd_ticks_total", "quotecheck_feed_messages_total",
        "quotecheck_last_tick_age_seconds", "quotecheck_max_tick_gap_seconds",
        "quotecheck_stage_duration_seconds", "quotecheck_last_run_timestamp_seconds"})
    EXPECT_NE(metrics.find(std::string(name) + "{backend=\"localhost:" + port), std::string::npos)
        << name;
}

TEST_F(CheckBinary, TheLastSuccessOutlivesAFailedRunAndTheStateIsOneSeries) {
  const fs::path file = root / "quotecheck.prom";
  DemoBackend backend(root, {});
  ASSERT_EQ(runCheck({"-W", "1", "-p", std::to_string(backend.port), "--prometheus-textfile",
                      file.string()})
                .exitStatus,
            0);
  const std::string healthy = fileText(file);
  expectPromtoolAccepts(file);
  const double success = sampleValue(healthy, "quotecheck_last_success_timestamp_seconds");
  EXPECT_EQ(success, sampleValue(healthy, "quotecheck_last_run_timestamp_seconds")) << healthy;
  EXPECT_EQ(sampleValue(healthy, "quotecheck_state", "state=\"ok\""), 1) << healthy;
  EXPECT_GE(sampleValue(healthy, "quotecheck_window_seconds"), 1) << healthy;
  EXPECT_GT(sampleValue(healthy, "quotecheck_xauusd_last_tick_timestamp_seconds"), 0) << healthy;
  EXPECT_GE(sampleValue(healthy, "quotecheck_run_duration_seconds"),
            sampleValue(healthy, "quotecheck_window_seconds"))
      << healthy;
  EXPECT_TRUE(std::regex_search(
      healthy,
      std::regex(
          R"(\nquotecheck_build_info\{backend="[^"]+",program="check_quotecheck",version="[0-9A-Za-z.-]+"\} 1\n)")))
      << healthy;

  // The same file, now from a run against the same backend, stopped: the
  // series of the same labels carries its last success over.
  const std::string port = std::to_string(backend.port);
  stopChild(backend.child);
  ASSERT_EQ(runCheck({"-p", port, "--prometheus-textfile", file.string()}).exitStatus, 2);
  const std::string down = fileText(file);
  expectPromtoolAccepts(file);
  EXPECT_EQ(sampleValue(down, "quotecheck_last_success_timestamp_seconds"), success) << down;
  EXPECT_GT(sampleValue(down, "quotecheck_last_run_timestamp_seconds"), success) << down;
  const std::pair<const char*, int> states[] = {
      {"ok", 0}, {"warning", 0}, {"critical", 1}, {"unknown", 0}};
  for (auto [state, value] : states)
    EXPECT_EQ(sampleValue(down, "quotecheck_state", "state=\"" + std::string(state) + "\""), value)
        << state << "\n"
        << down;
  EXPECT_EQ(sampleValue(down, "quotecheck_window_seconds"), 0) << down;
  EXPECT_TRUE(std::isnan(sampleValue(down, "quotecheck_xauusd_last_tick_timestamp_seconds")))
      << down;

  // Another backend's run writing the same file takes nothing of this one's.
  runCheck({"-p", std::to_string(closedPort()), "--prometheus-textfile", file.string()});
  EXPECT_EQ(fileText(file).find("quotecheck_last_success_timestamp_seconds{"), std::string::npos)
      << fileText(file);

  // A first run that fails has no success to carry.
  const fs::path fresh = root / "fresh.prom";
  runCheck({"-p", std::to_string(closedPort()), "--prometheus-textfile", fresh.string()});
  expectPromtoolAccepts(fresh);
  EXPECT_EQ(fileText(fresh).find("quotecheck_last_success_timestamp_seconds{"), std::string::npos);
}

// A collector reading the file while the next run rewrites it: the reader
// that opened it before the rewrite reads on to the end of the file it opened,
// whole, and the next reader opens the new one, whole too. Each run's rewrite
// happens between the two halves of a read, every time, not by chance.
TEST_F(CheckBinary, AReaderOfTheTextFileNeverMeetsAPartOfIt) {
  const fs::path file = root / "quotecheck.prom";
  const std::string closed = std::to_string(closedPort());
  ASSERT_EQ(runCheck({"-p", closed, "--prometheus-textfile", file.string()}).exitStatus, 2);
  for (int rewrite = 1; rewrite <= 3; ++rewrite) {
    SCOPED_TRACE(rewrite);
    const std::string before = fileText(file);
    ASSERT_TRUE(before.ends_with("\n")) << before;
    std::ifstream reader(file, std::ios::binary);
    std::string head(before.size() / 2, '\0');
    ASSERT_TRUE(reader.read(head.data(), static_cast<std::streamsize>(head.size())));
    struct stat held {};
    ASSERT_EQ(::stat(file.c_str(), &held), 0);

    ASSERT_EQ(runCheck({"-p", closed, "--prometheus-textfile", file.string()}).exitStatus, 2);
    const std::string tail(std::istreambuf_iterator<char>(reader), {});
    EXPECT_TRUE(head + tail == before) << "after the first half, the reader met:\n" << tail;
    struct stat now {};
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, held.st_ino) << "the file was written in place";
    const std::string after = fileText(file);
    EXPECT_TRUE(after.ends_with("\n")) << after;
    EXPECT_GT(sampleValue(after, "quotecheck_last_run_timestamp_seconds"), 0) << after;
    expectPromtoolAccepts(file);
  }
  // Nothing but the file is left beside it.
  std::vector<fs::path> names;
  for (auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<fs::path>{"quotecheck.prom"});
}

TEST_F(CheckBinary, TheTickFileFindingIsAMetricToo) {
  const fs::path file = root / "stale.prom";
  const std::string dayBefore = localToday();
  DemoBackend backend(root, {"--stale-ticks"});
  EXPECT_EQ(runCheck({"-W", "1", "-p", std::to_string(backend.port), "--tick-root", root.string(),
                      "--prometheus-textfile", file.string()})
                .exitStatus,
            2);
  expectPromtoolAccepts(file);
  const std::string text = fileText(file);
  EXPECT_EQ(sampleValue(text, "quotecheck_state", "state=\"critical\""), 1) << text;
  // Across midnight the check looked for the new day's file, not written.
  if (localToday() != dayBefore && std::isnan(sampleValue(text, "quotecheck_tick_file_ticks")))
    return;
  EXPECT_GE(sampleValue(text, "quotecheck_tick_file_ticks"), 1) << text;
  EXPECT_GT(sampleValue(text, "quotecheck_tick_file_last_tick_timestamp_seconds"), 0) << text;
  EXPECT_EQ(sampleValue(text, "quotecheck_state", "state=\"critical\""), 1) << text;
}

// check_quotecheck with its wall clock moved; `environment`: more VAR=value
// words for env.
ChildResult checkAt(const std::string& wallClock, std::vector<std::string> args,
                    std::vector<std::string> environment = {}) {
  std::vector<std::string> argv = atWallClock(LIBFAKETIME, wallClock);
  argv.insert(argv.end(), environment.begin(), environment.end());
  argv.push_back(CHECK_QUOTECHECK_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  return runChild(argv, fs::temp_directory_path());
}

// The tests that move the wall clock.
class CheckBinaryAtWallClock : public CheckBinary {
 protected:
  void SetUp() override {
    CheckBinary::SetUp();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "libfaketime is preloaded ahead of the sanitizer's runtime, which it refuses";
#endif
    ASSERT_NE(std::string(LIBFAKETIME), "") << "libfaketime missing: apt-get install faketime";
  }
};

// The trading year with a silent feed: while the market is closed (the week's
// gaps, each holiday's closed stretch) it is OK, naming why; the ordinary days
// around them are not.
TEST_F(CheckBinaryAtWallClock, ASilentFeedIsOkOnlyWhileTheMarketIsClosed) {
  DemoBackend backend(root, {"--market-closed"});
  const std::string port = std::to_string(backend.port);
  const std::string down = std::to_string(closedPort());
  // The window is measured: on a busy machine it ends late, so its length is
  // not held here.
  const std::string silent = R"(0 XAUUSD ticks in [0-9]+(\.[0-9])? s)";
  const std::string perfdata = R"( \| ticks=0;;1:;0; messages=0;;;0; health=[0-9.]+s )"
                               R"(login=[0-9.]+s connect=[0-9.]+s market_open=)";
  const struct {
    const char* what;
    const char* wallClock;  // UTC
    std::string port;
    int exitStatus;
    std::string out;  // a regular expression for the whole output
  } cases[] = {
      {"Saturday", "2026-01-17 12:00:00", port, 0,
       "QUOTECHECK OK - market closed \\(weekend\\) until Sun 2026-01-18 18:00 EST \\(23:00 "
       "UTC\\); " +
           silent + ", 0 feed messages" + perfdata + "0;;;0;1\n"},
      {"Wednesday", "2026-01-14 15:00:00", port, 2,
       "QUOTECHECK CRITICAL - " + silent + " \\(critical below 1\\); 0 feed messages" + perfdata +
           "1;;;0;1\n"},
      {"the daily pause in summer", "2026-07-14 21:30:00", port, 0,
       "QUOTECHECK OK - market closed \\(daily pause\\) until Tue 2026-07-14 18:00 EDT "
       "\\(22:00 UTC\\); .* "
       "market_open=0;;;0;1\n"},
      {"Sunday, within the grace after the open", "2026-01-18 23:02:00", port, 0,
       "QUOTECHECK OK - market open, quotes expected from Sun 2026-01-18 18:05 EST "
       "\\(23:05 UTC\\); " +
           silent + ", 0 feed messages" + perfdata + "1;;;0;1\n"},
      {"Sunday, past the grace", "2026-01-18 23:05:00", port, 2,
       "QUOTECHECK CRITICAL - " + silent + " .* market_open=1;;;0;1\n"},
      {"Saturday with no backend", "2026-01-17 12:00:00", down, 2,
       R"(QUOTECHECK CRITICAL - backend not answering: GET http://127\.0\.0\.1:[0-9]+/health: )"
       R"(Connection refused; market closed \(weekend\) until Sun 2026-01-18 18:00 EST \(23:00 UTC\) \| )"
       R"(ticks=0;;1:;0; messages=0;;;0; health=[0-9.]+s market_open=0;;;0;1\n)"},
      {"Good Friday 2027, 11:00 in New York", "2027-03-26 15:00:00", port, 0,
       R"(QUOTECHECK OK - market closed \(Good Friday\) until Sun 2027-03-28 18:00 EDT )"
       R"(\(22:00 UTC\); )" +
           silent + ", 0 feed messages" + perfdata + "0;;;0;1\n"},
      {"Christmas Eve 2026, 23:00 in New York", "2026-12-25 04:00:00", port, 0,
       R"(QUOTECHECK OK - market closed \(Christmas Day\) until Sun 2026-12-27 18:00 EST )"
       R"(\(23:00 UTC\); )" +
           silent + ", 0 feed messages" + perfdata + "0;;;0;1\n"},
      {"Martin Luther King Jr. Day 2026, after the halt", "2026-01-19 20:00:00", port, 0,
       R"(QUOTECHECK OK - market closed \(Martin Luther King Jr\. Day\) until Mon 2026-01-19 )"
       R"(18:00 EST \(23:00 UTC\); .* market_open=0;;;0;1\n)"},
      {"Independence Day 2026, observed on Friday 3 July", "2026-07-03 19:00:00", port, 0,
       R"(QUOTECHECK OK - market closed \(Independence Day\) until Sun 2026-07-05 18:00 EDT )"
       R"(\(22:00 UTC\); .* market_open=0;;;0;1\n)"},
      {"the Thursday before Good Friday 2027, 11:00 in New York", "2027-03-25 15:00:00", port, 2,
       "QUOTECHECK CRITICAL - " + silent + " .* market_open=1;;;0;1\n"},
  };
  for (const auto& c : cases) {
    ChildResult result = checkAt(c.wallClock, {"-H", "127.0.0.1", "-W", "1", "-p", c.port});
    EXPECT_EQ(result.exitStatus, c.exitStatus)
        << c.what << ": " << result.outText
        << (result.errLines.empty() ? "" : result.errLines.front());
    EXPECT_TRUE(std::regex_match(result.outText, std::regex(c.out)))
        << c.what << ": " << result.outText;
  }
}

// --market-hours-show prints the default's next changes, or a file's; a file
// with a fault is refused naming its line, as a usage error.
TEST_F(CheckBinaryAtWallClock, TheMarketHoursShowBeforeTheyAreTrusted) {
  ChildResult shown = checkAt("2027-03-25 12:00:00", {"--market-hours-show=4"});
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_EQ(shown.outText,
            "market hours: the default XAUUSD calendar (America/New_York)\n"
            "Thu 2027-03-25 08:00 EDT (12:00 UTC)  open now\n"
            "Thu 2027-03-25 17:00 EDT (21:00 UTC)  closes (Good Friday)\n"
            "Sun 2027-03-28 18:00 EDT (22:00 UTC)  opens\n"
            "Mon 2027-03-29 17:00 EDT (21:00 UTC)  closes (daily pause)\n"
            "Mon 2027-03-29 18:00 EDT (22:00 UTC)  opens\n");
  const fs::path good = root / "good.hours";
  std::ofstream(good) << "zone UTC\nopen Mon 08:00 Fri 16:00\nclosed 2027-03-29 a Monday off\n";
  ChildResult file =
      checkAt("2027-03-26 12:00:00", {"--market-hours-show=2", "--market-hours", good.string()});
  EXPECT_EQ(file.exitStatus, 0);
  EXPECT_EQ(file.outText, "market hours: " + good.string() +
                              " (UTC)\n"
                              "Fri 2027-03-26 12:00 UTC (12:00 UTC)  open now\n"
                              "Fri 2027-03-26 16:00 UTC (16:00 UTC)  closes (a Monday off)\n"
                              "Tue 2027-03-30 00:00 UTC (00:00 UTC)  opens\n");
  const fs::path bad = root / "bad.hours";
  std::ofstream(bad) << "zone UTC\nopen Mon 08:00 Fri 16:00\n\nhalt 3rd Mon Jan MLK\n";
  ChildResult refused = runCheck({"--market-hours", bad.string(), "--market-hours-show"});
  EXPECT_EQ(refused.exitStatus, 3);
  EXPECT_EQ(refused.outText, "QUOTECHECK UNKNOWN - --market-hours " + bad.string() +
                                 ": line 4: halt needs a day, then HH:MM (00:00 to 24:00)\n");
}

// Without America/New_York in the zone database the default calendar follows
// the US rule, and -v says so once; a file naming the zone is still refused.
TEST_F(CheckBinaryAtWallClock, WithoutTheZoneTheDefaultFollowsTheUsRule) {
  const fs::path noZones = root / "zoneinfo";
  fs::create_directories(noZones);
  const std::string tzdir = "TZDIR=" + noZones.string();
  const std::string notFound = "time zone America/New_York not found: no " +
                               (noZones / "America/New_York").string() +
                               " (install tzdata, or set TZDIR)";
  DemoBackend backend(root, {"--market-closed"});
  const std::vector<std::string> args = {"-H", "127.0.0.1", "-W",
                                         "1",  "-p",        std::to_string(backend.port)};
  // Saturday, and Good Friday in summer time: closed, by the rule.
  ChildResult saturday = checkAt("2026-01-17 12:00:00", args, {tzdir});
  EXPECT_EQ(saturday.exitStatus, 0) << saturday.outText;
  EXPECT_TRUE(saturday.outText.starts_with(
      "QUOTECHECK OK - market closed (weekend) until Sun 2026-01-18 18:00 EST (23:00 UTC); "))
      << saturday.outText;
  EXPECT_EQ(saturday.outText.find("US rule"), std::string::npos) << saturday.outText;
  std::vector<std::string> verbose = args;
  verbose.push_back("-v");
  ChildResult goodFriday = checkAt("2027-03-26 15:00:00", verbose, {tzdir});
  EXPECT_EQ(goodFriday.exitStatus, 0) << goodFriday.outText;
  std::vector<std::string> lines;
  std::istringstream out(goodFriday.outText);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_GT(lines.size(), 2u) << goodFriday.outText;
  EXPECT_TRUE(
      lines[0].starts_with("QUOTECHECK OK - market closed (Good Friday) until Sun "
                           "2027-03-28 18:00 EDT (22:00 UTC); "))
      << lines[0];
  EXPECT_EQ(lines[1], "market hours: " + notFound +
                          "; the default calendar follows the US rule EST5EDT,M3.2.0,M11.1.0 "
                          "instead");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("US rule") != l.npos; }),
            1);
  // A file in the zone's name is refused, as before.
  const fs::path newYork = root / "new-york.hours";
  std::ofstream(newYork) << "zone America/New_York\nopen Sun 18:00 Fri 17:00\n";
  std::vector<std::string> fileArgs = args;
  fileArgs.insert(fileArgs.end(), {"--market-hours", newYork.string()});
  ChildResult refused = checkAt("2026-01-17 12:00:00", fileArgs, {tzdir});
  EXPECT_EQ(refused.exitStatus, 3);
  EXPECT_EQ(refused.outText, "QUOTECHECK UNKNOWN - market hours: " + notFound + "\n");
}

TEST_F(CheckBinary, EmptyLoginVariablesLeaveTheDemoLogin) {
  // The demo backend takes only the demo login; its feed wants the token.
  DemoBackend backend(root, {});
  ChildResult result = runChild(
      {"/usr/bin/env", "QUOTECHECK_ACCOUNT=", "QUOTECHECK_PASSWORD=", CHECK_QUOTECHECK_BINARY, "-W",
       "1", "-p", std::to_string(backend.port)},
      root);
  EXPECT_EQ(result.exitStatus, 0) << result.outText;
  EXPECT_TRUE(result.outText.starts_with("QUOTECHECK OK - ")) << result.outText;
}

TEST_F(CheckBinary, TheTimeoutEndsTheCheckWithItsStateNamingTheStage) {
  // The health check is never answered; its own limit (10 s) is past the bound.
  DemoBackend backend(root, {"--health-silent"});
  const std::string port = std::to_string(backend.port);
  const std::tuple<std::string, int, std::string> cases[] = {
      {"5", 3, "UNKNOWN"}, {"5:CRITICAL", 2, "CRITICAL"}, {"5:warning", 1, "WARNING"}};
  for (const auto& [timeout, exitStatus, state] : cases) {
    const fs::path textfiles = root / ("textfiles-" + state);
    fs::create_directories(textfiles);
    const fs::path file = textfiles / "quotecheck.prom";
    ChildResult result =
        runCheck({"-t", timeout, "-W", "1", "-p", port, "--prometheus-textfile", file.string()});
    EXPECT_EQ(result.exitStatus, exitStatus) << timeout << ": " << result.outText;
    EXPECT_TRUE(std::regex_match(
        result.outText,
        std::regex(
            "QUOTECHECK " + state +
            R"( - timed out after 5 s in the health check: GET http://localhost:[0-9]+)"
            R"(/health: .+ \| ticks=0;;1:;0; messages=0;;;0; health=[0-9.]+s market_open=1;;;0;1\n)")))
        << result.outText;
    // The metrics say what was measured, and only the finished file is left.
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(textfiles)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"quotecheck.prom"});
    expectPromtoolAccepts(file);
    const std::string metrics = fileText(file);
    EXPECT_EQ(sampleValue(metrics, "quotecheck_state", "state=\"" + statusWordOf(state) + "\""), 1)
        << metrics;
    EXPECT_FALSE(
        std::isnan(sampleValue(metrics, "quotecheck_stage_duration_seconds", "stage=\"health\"")))
        << metrics;
  }
}

TEST_F(CheckBinary, AnUnwritableTextFileMakesAnOkCheckUnknown) {
  DemoBackend backend(root, {});
  ChildResult result = runCheck({"-W", "1", "-p", std::to_string(backend.port),
                                 "--prometheus-textfile", (root / "missing" / "q.prom").string()});
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_TRUE(std::regex_match(
      result.outText,
      std::regex(
          R"(QUOTECHECK UNKNOWN - [0-9]+ XAUUSD ticks in 1(\.[0-9])? s, .*; Prometheus text file not )"
          R"(written: cannot create a temp file beside .*missing/q\.prom: No such file or )"
          R"(directory \| ticks=.*\n)")))
      << result.outText;
}

}  // namespace
}  // namespace quotecheck
