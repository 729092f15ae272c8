// Backend situations, made with the in-process stand-in backend, and the
// status and summary line check_quotecheck gives for each.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>

#include "plugin/check_result.hpp"
#include "plugin/check_run.hpp"
#include "plugin/output_text.hpp"
#include "plugin/parsed_check_options.hpp"
#include "run/run.hpp"
#include "support/log_capture.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;

// A negative argument gives a stamp in the future, as the "ahead" situations use.
std::int64_t secondsAgo(std::int64_t seconds) {
  return std::time(nullptr) - seconds;
}

std::string freshTick(double bid, double ask) {
  return goldTick(bid, ask, secondsAgo(0));
}

// XAUUSD ticks as {bid, ask, seconds ago}, sent together.
struct Quote {
  double bid;
  double ask;
  // 0 means stamped now.
  std::int64_t age = 0;
};

// Each quote becomes a text frame. Ages are taken when the script is built, before the check runs,
// so a tick can be slightly older when read.
std::vector<backend::FeedAction> quotes(const std::vector<Quote>& list) {
  std::vector<backend::FeedAction> script;
  for (const Quote& q : list)
    script.push_back(backend::text(goldTick(q.bid, q.ask, secondsAgo(q.age))));
  return script;
}

// Ten ticks climbing 0.1 a tick from 2650, half a dollar wide, then `more`.
std::vector<backend::FeedAction> tenTicksThen(const std::vector<Quote>& more) {
  std::vector<Quote> list;
  // Bids 2650.0 to 2650.9 with asks half a dollar above give the judge a steady run to measure
  // later prices against.
  for (int i = 0; i < 10; ++i) list.push_back({2650 + 0.1 * i, 2650.5 + 0.1 * i});
  list.insert(list.end(), more.begin(), more.end());
  return quotes(list);
}

// The last tick, 2652 by 2652.5, is the one the `latest` pattern expects.
std::vector<backend::FeedAction> threeFreshTicks() {
  return {backend::text(freshTick(2650, 2650.5)), backend::text(freshTick(2651, 2651.5)),
          backend::text(freshTick(2652, 2652.5))};
}

struct Situation {
  const char* name;
  std::function<void(backend::StandInConfig&)> backend;  // null: nothing listens
  std::vector<std::string> args;                         // options beyond the defaults
  CheckStatus status;
  std::string summary;        // a regular expression for the whole summary
  MarketAtCheck market = {};  // open, quotes expected
  // 600 ms unless a situation needs longer, as the frozen-price ones do with 1500 ms.
  std::chrono::milliseconds window = 600ms;
};

class CheckSituations : public testing::Test {
 protected:
  // Each test gets its own directory for the tick file, removed afterwards.
  void SetUp() override { root = freshDirectory("quotecheck-plugin"); }
  void TearDown() override { std::filesystem::remove_all(root); }

  void writeTickFile(const std::string& content) {
    // The tick file lies under data/ticks/XAUUSD in the root and is named after testDay().
    auto dir = root / "data" / "ticks" / "XAUUSD";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / (testDay() + ".json")) << content;
  }

  // The plugin's own run configuration, pointed at the stand-in with a
  // short window and short stage limits.
  CheckResult check(unsigned short port, std::vector<std::string> args,
                    std::chrono::milliseconds window = 600ms, const MarketAtCheck& market = {},
                    std::chrono::milliseconds stageLimit = 1s) {
    OptionsParse parsed = parseCheckArguments(std::move(args));
    EXPECT_EQ(parsed.error, "");
    // The configuration is built from the parsed options as the plugin builds it; the lines below
    // then override only what the test must control.
    RunConfig config =
        checkRunConfig(parsed.options, LoginSettings{}, std::chrono::steady_clock::now());
    // The stand-in listens on 127.0.0.1, where "localhost" may not lead first.
    if (parsed.options.host == "localhost") config.host = "127.0.0.1";
    // The file this test wrote, whatever the date now.
    config.tickFiles.date = testDay();
    // Port, window and stage limits are set after the configuration is built, so these values, not
    // the parsed ones, take effect.
    config.port = port;
    config.window = window;
    config.httpTimeout = stageLimit;
    config.handshakeTimeout = stageLimit;
    // Collects any log output during the run into `log`, which the situations require to be empty.
    LogCapture capture;
    RunReport silent;
    record = runQuoteCheck(config, silent);
    log = capture.text();
    // The record stays in a member so a test can look at it after the check.
    return judgeRun(record, parsed.options, market);
  }

  std::filesystem::path root;
  RunRecord record;  // of the latest check
  std::string log;
};

// The window is 0.6 s; on a busy machine it ends a little later, and its
// length is shown to a tenth of a second.
TEST_F(CheckSituations, EachBackendSituationGivesItsStatusAndSummary) {
  // Passed only where a situation should read the tick file written before the loop.
  const std::string tickRoot = "--tick-root=" + root.string();
  const std::string latest = R"(latest Bid=2652\.00 Ask=2652\.50 LP=LMAX, [0-9.]+ s old)";
  const std::string stillLatest = R"(latest Bid=2650\.00 Ask=2650\.50 LP=LMAX, [0-9.]+ s old)";
  const std::string http = R"(http://127\.0\.0\.1:[0-9]+)";
  const std::string ws = R"(ws://127\.0\.0\.1:[0-9]+/ws)";
  // Matches the hours, minutes and seconds of the tick file's latest tick.
  const std::string clock = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]";
  // A market closed and not expecting quotes, with the text its summary must carry.
  const MarketAtCheck closed{
      false, false, "market closed until Sun 2026-01-18 18:00 EST (23:00 UTC)", 1768777200};
  const std::string closedText = R"(market closed until Sun 2026-01-18 18:00 EST \(23:00 UTC\))";
  // An open market whose quotes are not yet expected, within the grace after the open.
  const MarketAtCheck grace{
      true, false, "market open, quotes expected from Sun 2026-01-18 18:05 EST (23:05 UTC)",
      1768860000};
  const std::string graceText =
      R"(market open, quotes expected from Sun 2026-01-18 18:05 EST \(23:05 UTC\))";
  auto loginAnswer = [](int status) {
    return [status](backend::StandInConfig& c) {
      c.http = [status](const backend::RecordedRequest& r) {
        return r.target == "/api/v1/login" ? answer(status, R"({"error":"no"})") : answer(200, "");
      };
      c.feed.script = threeFreshTicks();
    };
  };
  const Situation situations[] = {
      {"healthy",
       [](auto& c) { c.feed.script = threeFreshTicks(); },
       {},
       CheckStatus::ok,
       "3 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s, " + latest},
      {"down",
       nullptr,
       {},
       CheckStatus::critical,
       "backend not answering: GET " + http + "/health: .*[Cc]onnection refused"},
      {"health silent",
       [](auto& c) { c.acceptConnections = false; },
       {},
       CheckStatus::critical,
       "backend not answering: GET " + http + "/health: .+"},
      {"login failing",
       loginAnswer(401),
       {},
       CheckStatus::warning,
       "login gave no token: answered HTTP 401 without a token; 3 XAUUSD ticks in "
       "(0\\.[6-9]|[1-9](\\.[0-9])?) s, " +
           latest},
      {"login down",
       loginAnswer(500),
       {},
       CheckStatus::warning,
       "login gave no token: answered HTTP 500 without a token; 3 XAUUSD ticks .*"},
      {"feed refused",
       [](auto& c) { c.feed.refuseStatus = 503; },
       {},
       CheckStatus::critical,
       "feed refused: " + ws + ": handshake answered with HTTP 503 Service Unavailable"},
      {"feed refused, tick file",
       [](auto& c) { c.feed.refuseStatus = 503; },
       {tickRoot},
       CheckStatus::critical,
       "feed refused: .*503 Service Unavailable; tick file: 2 ticks, latest " + clock},
      {"market closed",
       [](auto&) {},
       {},
       CheckStatus::critical,
       "0 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s \\(critical below 1\\); 0 feed messages"},
      {"market closed, tick file",
       [](auto&) {},
       {tickRoot},
       CheckStatus::critical,
       "0 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s \\(critical below 1\\); 0 feed messages; "
       "tick file: 2 ticks, "
       "latest " +
           clock},
      {"no XAUUSD",
       [](auto& c) {
         // Three EURUSD messages count as feed messages but not as XAUUSD ticks, so the tick count
         // stays 0 and the default critical range "1:" fires.
         for (int i = 0; i < 3; ++i)
           c.feed.script.push_back(backend::text(tickMessage("EURUSD", 1, 2)));
       },
       {},
       CheckStatus::critical,
       "0 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s \\(critical below 1\\); 3 feed messages"},
      {"feed dropped mid-window",
       [](auto& c) {
         // One tick, then a drop after 100 ms inside the 600 ms window, so the feed closes before
         // the window ends and the tick is still reported.
         c.feed.script = {backend::text(freshTick(2652, 2652.5)), backend::pause(100ms),
                          backend::drop()};
       },
       {},
       CheckStatus::critical,
       "feed closed after 0\\.[0-9] s: .+, 1 XAUUSD ticks; " + latest},
      {"feed dropped before a tick",
       [](auto& c) {
         // With no tick before the drop, the zero count is named with its critical range.
         c.feed.script = {backend::pause(100ms), backend::drop()};
       },
       {},
       CheckStatus::critical,
       "feed closed after [0-9.]+ s: .+, 0 XAUUSD ticks \\(critical below 1\\); 0 feed messages"},
      {"stale ticks, critical age",
       [](auto& c) { c.feed.script = {backend::text(goldTick(2652, 2652.5, secondsAgo(3600)))}; },
       {"--age-warning=10", "--age-critical=60"},
       CheckStatus::critical,
       R"(latest tick 360[0-9](\.[0-9])? s old \(critical 60 s\); 1 XAUUSD ticks in (0\.[6-9]|[1-9](\.[0-9])?) s, )"
       R"(latest Bid=2652\.00 Ask=2652\.50 LP=LMAX)"},
      {"stale ticks, warning age",
       [](auto& c) { c.feed.script = {backend::text(goldTick(2652, 2652.5, secondsAgo(3600)))}; },
       {"--age-warning=60"},
       CheckStatus::warning,
       R"(latest tick 360[0-9](\.[0-9])? s old \(warning 60 s\); 1 XAUUSD ticks in (0\.[6-9]|[1-9](\.[0-9])?) s, )"
       R"(latest Bid=2652\.00 Ask=2652\.50 LP=LMAX)"},
      {"ticks an hour ahead, critical age",
       [](auto& c) { c.feed.script = {backend::text(goldTick(2652, 2652.5, secondsAgo(-3600)))}; },
       {"--age-critical=60"},
       CheckStatus::critical,
       R"(latest tick dated 35[0-9][0-9](\.[1-9])? s after the local clock \(clock skew, or a )"
       R"(timestamp not in seconds; critical 60 s\); 1 XAUUSD ticks in (0\.[6-9]|[1-9](\.[0-9])?) s, )"
       R"(latest Bid=2652\.00 Ask=2652\.50 LP=LMAX)"},
      {"ticks an hour ahead, warning age",
       [](auto& c) { c.feed.script = {backend::text(goldTick(2652, 2652.5, secondsAgo(-3600)))}; },
       {"--age-warning=60"},
       CheckStatus::warning,
       R"(latest tick dated 35[0-9][0-9](\.[1-9])? s after the local clock \(clock skew, or a )"
       R"(timestamp not in seconds; warning 60 s\); 1 XAUUSD ticks .*)"},
      {"ticks an hour ahead, no age limits",
       [](auto& c) { c.feed.script = {backend::text(goldTick(2652, 2652.5, secondsAgo(-3600)))}; },
       {},
       CheckStatus::ok,
       ".*, dated 35[0-9][0-9](\\.[1-9])? s after the local clock \\(clock skew, or a timestamp "
       "not "
       "in seconds\\)"},
      {"timestamps in milliseconds",
       [](auto& c) {
         // Now in seconds times 1000, read as seconds, lies far in the future, so the time ahead
         // has 13 digits.
         c.feed.script = {backend::text(goldTick(2652, 2652.5, secondsAgo(0) * 1000))};
       },
       {"--age-critical=60"},
       CheckStatus::critical,
       "latest tick dated [0-9]{13}(\\.[1-9])? s after the local clock \\(clock skew, or a "
       "timestamp "
       "not in seconds; critical 60 s\\); .*"},
      {"ticks a second ahead",
       [](auto& c) { c.feed.script = {backend::text(goldTick(2652, 2652.5, secondsAgo(-1)))}; },
       {"--age-warning=10", "--age-critical=60"},
       CheckStatus::ok,
       "1 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s, " + latest},
      {"the most severe cause first",
       [](auto& c) { c.feed.script = {backend::text(goldTick(2652, 2652.5, secondsAgo(3600)))}; },
       {"-w", "5:", "--age-warning=10", "--age-critical=60"},
       CheckStatus::critical,
       R"(latest tick 360[0-9](\.[0-9])? s old \(critical 60 s\); 1 XAUUSD ticks in (0\.[6-9]|[1-9](\.[0-9])?) s )"
       R"(\(warning below 5\); latest Bid=2652\.00 Ask=2652\.50 LP=LMAX)"},
      {"stale ticks, no age limits",
       [](auto& c) { c.feed.script = {backend::text(goldTick(2652, 2652.5, secondsAgo(3600)))}; },
       {},
       CheckStatus::ok,
       "1 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s, .*"},
      {"flood",
       [](auto& c) {
         // A live flood of 5000 ticks, each a hundredth above the last; the last, i = 4999, has
         // bid 2600 + 49.99 = 2649.99.
         c.feed.live = true;
         c.feed.floodCount = 5000;
         c.feed.flood = [](std::uint64_t i) {
           return freshTick(2600 + 0.01 * double(i), 2601 + 0.01 * double(i));
         };
       },
       {},
       CheckStatus::ok,
       "5000 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s, latest Bid=2649\\.99 .*"},
      {"ticks below the warning range",
       [](auto& c) { c.feed.script = threeFreshTicks(); },
       {"-w", "5:"},
       CheckStatus::warning,
       "3 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s \\(warning below 5\\); " + latest},
      {"ticks above the critical range",
       [](auto& c) { c.feed.script = threeFreshTicks(); },
       {"-c", "~:2"},
       CheckStatus::critical,
       "3 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s \\(critical above 2\\); " + latest},
      {"ticks outside a two-sided warning range",
       [](auto& c) { c.feed.script = threeFreshTicks(); },
       {"-w", "5:9"},
       CheckStatus::warning,
       "3 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s \\(warning outside 5\\.\\.9\\); " +
           latest},
      {"ticks inside an @ critical range",
       [](auto& c) { c.feed.script = threeFreshTicks(); },
       {"-c", "@0:3"},
       CheckStatus::critical,
       "3 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s \\(critical within 0\\.\\.3\\); " +
           latest},
      {"no ticks allowed by the critical range",
       [](auto&) {},
       {"-c", "~:"},
       CheckStatus::ok,
       "0 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s, 0 feed messages"},
      // While quotes are not expected, silence and staleness are no fault;
      // everything else is.
      {"market closed, silent feed",
       [](auto&) {},
       {"-w", "5:", "--age-critical=60"},
       CheckStatus::ok,
       closedText + "; 0 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s, 0 feed messages",
       closed},
      {"market closed, a stale tick",
       [](auto& c) { c.feed.script = {backend::text(goldTick(2652, 2652.5, secondsAgo(3600)))}; },
       {"--age-warning=10", "--age-critical=60"},
       CheckStatus::ok,
       closedText + R"(; 1 XAUUSD ticks in (0\.[6-9]|[1-9](\.[0-9])?) s, )"
                    R"(latest Bid=2652\.00 Ask=2652\.50 LP=LMAX, 360[0-9](\.[0-9])? s old)",
       closed},
      {"market closed, ticks an hour ahead",
       [](auto& c) { c.feed.script = {backend::text(goldTick(2652, 2652.5, secondsAgo(-3600)))}; },
       {"--age-critical=60"},
       CheckStatus::ok,
       closedText + "; 1 XAUUSD ticks in .*, dated 35[0-9][0-9](\\.[1-9])? s after the local "
                    "clock \\(clock skew, or a timestamp not in seconds\\)",
       closed},
      {"market closed, ticks come",
       [](auto& c) { c.feed.script = threeFreshTicks(); },
       {},
       CheckStatus::ok,
       closedText + "; 3 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s, " + latest,
       closed},
      {"market closed, backend down",
       nullptr,
       {},
       CheckStatus::critical,
       "backend not answering: GET " + http + "/health: .*[Cc]onnection refused; " + closedText,
       closed},
      {"market closed, feed refused",
       [](auto& c) { c.feed.refuseStatus = 503; },
       {},
       CheckStatus::critical,
       "feed refused: " + ws + ": handshake answered with HTTP 503 Service Unavailable; " +
           closedText,
       closed},
      {"market closed, login failing",
       loginAnswer(401),
       {},
       CheckStatus::warning,
       "login gave no token: answered HTTP 401 without a token; " + closedText +
           "; 3 XAUUSD ticks .*",
       closed},
      {"market closed, feed dropped before a tick",
       [](auto& c) {
         // A feed dropping before any tick stays CRITICAL while the market is closed.
         c.feed.script = {backend::pause(100ms), backend::drop()};
       },
       {},
       CheckStatus::critical,
       "feed closed after [0-9.]+ s: .+, 0 XAUUSD ticks; " + closedText + "; 0 feed messages",
       closed},
      {"within the grace after the open, silent feed",
       [](auto&) {},
       {},
       CheckStatus::ok,
       graceText + "; 0 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s, 0 feed messages",
       grace},
      // The login's failure is the cause; the feed's refusal follows from it.
      {"login refused, then the feed",
       [](auto& c) {
         c.http = [](const backend::RecordedRequest& r) {
           return r.target == "/api/v1/login" ? answer(401, R"({"error":"no"})") : answer(200, "");
         };
         // The feed refuses with 401, as it would for a client without a token.
         c.feed.refuseStatus = 401;
       },
       {},
       CheckStatus::critical,
       "login gave no token: answered HTTP 401 without a token; feed refused: " + ws +
           ": handshake answered with HTTP 401 Unauthorized"},
      // What the quote judge finds: each fault with its status and limit.
      {"a frozen price",
       [](auto& c) {
         // Three equal quotes stamped two, one and zero seconds ago, sent 700 ms apart in a 1500
         // ms window; with --frozen-after=1 the unchanged time of 1.3 s or more is critical.
         c.feed.script = {
             backend::text(goldTick(2650, 2650.5, secondsAgo(2))), backend::pause(700ms),
             backend::text(goldTick(2650, 2650.5, secondsAgo(1))), backend::pause(700ms),
             backend::text(goldTick(2650, 2650.5, secondsAgo(0)))};
       },
       {"--frozen-after=1"},
       CheckStatus::critical,
       R"(price unchanged for 1\.[3-9] s \(critical at or above 1\); 3 XAUUSD ticks in )"
       R"(1\.[5-9] s, latest Bid=2650\.00 Ask=2650\.50 LP=LMAX, [0-9.]+ s old)",
       {},
       1500ms},
      {"a frozen price, its own ranges",
       [](auto& c) {
         // "~:1" warns above 1 s and "~:60" does not fire, so these replace the derived critical
         // range and the result is only a warning.
         c.feed.script = {
             backend::text(goldTick(2650, 2650.5, secondsAgo(2))), backend::pause(700ms),
             backend::text(goldTick(2650, 2650.5, secondsAgo(1))), backend::pause(700ms),
             backend::text(goldTick(2650, 2650.5, secondsAgo(0)))};
       },
       {"--frozen-after=1", "--frozen-warning=~:1", "--frozen-critical=~:60"},
       CheckStatus::warning,
       R"(price unchanged for 1\.[3-9] s \(warning above 1\); 3 XAUUSD ticks in .*)",
       {},
       1500ms},
      {"a still price, the window too short",
       [](auto& c) {
         // Stamped two seconds apart but sent together, the three equal quotes cover under a
         // second in the summary, far short of the 40 s needed to judge a freeze.
         c.feed.script = quotes({{2650, 2650.5, 2}, {2650, 2650.5, 1}, {2650, 2650.5}});
       },
       {},
       CheckStatus::warning,
       R"(price unchanged over all 3 XAUUSD ticks \(0(\.[0-9])? s\): window too short to judge a )"
       R"(freeze \(frozen after 40 s\); 3 XAUUSD ticks in (0\.[6-9]|[1-9](\.[0-9])?) s, )" +
           stillLatest},
      {"a still price, the window too short, unknown asked",
       [](auto& c) {
         // UNKNOWN is given although "-w 5:" also warns, and both causes stay in the summary.
         c.feed.script = quotes({{2650, 2650.5, 2}, {2650, 2650.5, 1}, {2650, 2650.5}});
       },
       {"--short-window=unknown", "-w", "5:"},
       CheckStatus::unknown,
       R"(price unchanged over all 3 XAUUSD ticks \(0(\.[0-9])? s\): window too short to judge a )"
       R"(freeze \(frozen after 40 s\); 3 XAUUSD ticks in [0-9.]+ s \(warning below 5\); )" +
           stillLatest},
      {"a still price, the window too short, ok asked",
       [](auto& c) {
         // With ok asked, the still price is only told after the latest tick.
         c.feed.script = quotes({{2650, 2650.5, 2}, {2650, 2650.5, 1}, {2650, 2650.5}});
       },
       {"--short-window=ok"},
       CheckStatus::ok,
       "3 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s, " + stillLatest +
           R"(, price unchanged over all 3 XAUUSD ticks \(0(\.[0-9])? s\): window too short to )"
           R"(judge a freeze \(frozen after 40 s\))"},
      {"one tick is no still price",
       [](auto& c) {
         // A single tick cannot show an unchanged price.
         c.feed.script = quotes({{2652, 2652.5}});
       },
       {},
       CheckStatus::ok,
       "1 XAUUSD ticks in (0\\.[6-9]|[1-9](\\.[0-9])?) s, " + latest},
      // 25 wide over a reference of 0.5: exactly the ratio of 50.
      {"a spread blowout",
       [](auto& c) {
         c.feed.script = quotes({{2650, 2650.5}, {2651, 2651.5}, {2639.25, 2664.25}});
       },
       {},
       CheckStatus::warning,
       R"(spread 50 times its reference \(warning at or above 50\); 3 XAUUSD ticks in [0-9.]+ s, )"
       R"(latest Bid=2639\.25 Ask=2664\.25 LP=LMAX, [0-9.]+ s old)"},
      {"a spread blowout, its own ranges",
       [](auto& c) {
         // Both given ranges match a ratio of 50; the critical one is the one named.
         c.feed.script = quotes({{2650, 2650.5}, {2651, 2651.5}, {2639.25, 2664.25}});
       },
       {"--spread-critical", "@20:", "--spread-warning", "@10:"},
       CheckStatus::critical,
       R"(spread 50 times its reference \(critical at or above 20\); 3 XAUUSD ticks .*)"},
      {"a spread just below the ratio",
       [](auto& c) {
         // 2664 - 2639.5 = 24.5 wide, 49 times the 0.5 reference, just under the ratio of 50.
         c.feed.script = quotes({{2650, 2650.5}, {2651, 2651.5}, {2639.5, 2664}});
       },
       {},
       CheckStatus::ok,
       R"(3 XAUUSD ticks in [0-9.]+ s, latest Bid=2639\.50 Ask=2664\.00 LP=LMAX, [0-9.]+ s old)"},
      {"a crossed quote",
       [](auto& c) {
         // The second quote's bid of 2651 is above its ask of 2650.5.
         c.feed.script = quotes({{2650, 2650.5}, {2651, 2650.5}, {2652, 2652.5}});
       },
       {},
       CheckStatus::critical,
       "1 crossed quotes \\(ask below bid\\); 3 XAUUSD ticks in [0-9.]+ s, " + latest},
      {"a price of zero",
       [](auto& c) {
         // A zero bid counts as one non-positive price and makes the check critical.
         c.feed.script = quotes({{2650, 2650.5}, {0, 2651.5}, {2652, 2652.5}});
       },
       {},
       CheckStatus::critical,
       "1 ticks priced at zero or below; 3 XAUUSD ticks in [0-9.]+ s, " + latest},
      {"a tick stamped earlier",
       [](auto& c) {
         // Stamped now, 5 s ago, then 4 s ago: only the second is earlier than the one before, so
         // one tick counts as out of order.
         c.feed.script = quotes({{2650, 2650.5, 0}, {2651, 2651.5, 5}, {2652, 2652.5, 4}});
       },
       {},
       CheckStatus::warning,
       "1 ticks stamped earlier than the tick before; 3 XAUUSD ticks in [0-9.]+ s, latest "
       "Bid=2652\\.00 Ask=2652\\.50 LP=LMAX, [0-9.]+ s old"},
      {"a repeated tick",
       [](auto& c) {
         // The same text sent twice makes one repeated tick.
         const std::string repeated = goldTick(2650, 2650.5, secondsAgo(1));
         c.feed.script = {backend::text(repeated), backend::text(repeated),
                          backend::text(freshTick(2652, 2652.5))};
       },
       {},
       CheckStatus::warning,
       "1 ticks repeating the tick before; 3 XAUUSD ticks in [0-9.]+ s, " + latest},
      {"an outlier",
       [](auto& c) {
         // After ten steady ticks, 2915 is far off and the next tick returns to 2652, so the jump
         // is judged an outlier and warns.
         c.feed.script = tenTicksThen({{2915, 2915.5}, {2652, 2652.5}});
       },
       {},
       CheckStatus::warning,
       "1 price outliers; 12 XAUUSD ticks in [0-9.]+ s, " + latest},
      {"a jump awaiting its verdict",
       [](auto& c) {
         // Nothing follows the jump, so no verdict is reached; it is told, but the status stays
         // OK.
         c.feed.script = tenTicksThen({{2915, 2915.5}});
       },
       {},
       CheckStatus::ok,
       R"(11 XAUUSD ticks in [0-9.]+ s, latest Bid=2915\.00 Ask=2915\.50 LP=LMAX, [0-9.]+ s )"
       R"(old, a price jump awaiting its verdict)"},
      {"a level shift",
       [](auto& c) {
         // Twenty-six ticks from 2666.0 to 2668.5 after the ten near 2650 make 36 ticks; the move
         // is one level shift, only told.
         std::vector<Quote> shifted;
         for (int i = 0; i < 26; ++i) shifted.push_back({2666 + 0.1 * i, 2666.5 + 0.1 * i});
         c.feed.script = tenTicksThen(shifted);
       },
       {},
       CheckStatus::ok,
       R"(36 XAUUSD ticks in [0-9.]+ s, latest Bid=2668\.50 Ask=2669\.00 LP=LMAX, [0-9.]+ s old, )"
       R"(1 level shifts)"},
      {"market closed, a crossed quote",
       [](auto& c) {
         // While closed, the crossed quote is told after the latest tick but leaves the status OK.
         c.feed.script = quotes({{2650, 2650.5}, {2651, 2650.5}, {2652, 2652.5}});
       },
       {},
       CheckStatus::ok,
       closedText + "; 3 XAUUSD ticks in [0-9.]+ s, " + latest +
           ", 1 crossed quotes \\(ask below bid\\)",
       closed},
      {"market closed, a still price",
       [](auto& c) {
         c.feed.script = quotes({{2650, 2650.5, 2}, {2650, 2650.5, 1}, {2650, 2650.5}});
       },
       {},
       CheckStatus::ok,
       closedText + "; 3 XAUUSD ticks in [0-9.]+ s, " + stillLatest +
           ", price unchanged over all 3 XAUUSD ticks .*",
       closed},
  };
  // Written once before the loop; only situations passing --tick-root read it, where it shows as 2
  // ticks.
  writeTickFile("[" + goldTick(2600, 2600.5) + "," + goldTick(2601, 2601.5) + "]");
  for (const auto& s : situations) {
    std::optional<TestBackend> server;
    unsigned short port = closedPort();
    if (s.backend) {
      backend::StandInConfig config;
      s.backend(config);
      server.emplace(config);
      port = server->server.port;
    }
    CheckResult result = check(port, s.args, s.window, s.market);
    EXPECT_EQ(statusName(result.status), statusName(s.status)) << s.name << ": " << result.summary;
    // Every situation must end its performance data with market_open, 1 when the market state says
    // open.
    EXPECT_TRUE(
        result.perfdata.ends_with(s.market.open ? " market_open=1;;;0;1" : " market_open=0;;;0;1"))
        << s.name << ": " << result.perfdata;
    // The age or the time ahead in the text is the figure in the
    // performance data, rounded to a tenth.
    std::smatch figure;
    if (std::regex_search(result.perfdata, figure, std::regex(R"((age|dated_ahead)=([0-9.]+)s)"))) {
      // The figure from the performance data, rounded to one decimal and followed by " s ", must
      // appear in the summary, so text and data agree.
      const std::string shown = decimalText(std::stod(figure[2]), 1) + " s ";
      EXPECT_NE(result.summary.find(shown), std::string::npos) << s.name << ": " << result.summary;
    }
    // The pattern must match the whole summary, not just a part of it.
    EXPECT_TRUE(std::regex_match(result.summary, std::regex(s.summary)))
        << s.name << ": " << result.summary;
    const std::string line = statusLine(result);
    // The token string must not appear in the line in any situation.
    EXPECT_EQ(line.find("test-token"), std::string::npos) << s.name;
    // The only newline is the one ending the line.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << s.name;
    // The line opens with the service name and the expected status word.
    EXPECT_TRUE(line.starts_with("QUOTECHECK " + std::string(statusName(s.status)) + " - "))
        << s.name;
    // The run tells the plugin nothing as it goes, and nothing below it
    // prints.
    EXPECT_EQ(log, "") << s.name;
  }
}

TEST_F(CheckSituations, TheBoundCutsTheRunAndGivesItsOwnStatus) {
  // A health check never answered, within the stage's own limit of 10 s: the
  // bound of 2 s comes first.
  {
    backend::StandInConfig config;
    config.acceptConnections = false;
    TestBackend server(config);
    const std::pair<const char*, CheckStatus> cases[] = {{"-t2", CheckStatus::unknown},
                                                         {"-t2:critical", CheckStatus::critical},
                                                         {"-t2:OK", CheckStatus::ok}};
    for (auto [bound, status] : cases) {
      // The stage limit of 10 s outlasts the 2 s bound, so the bound ends the wait and the state
      // after its colon becomes the status.
      CheckResult result = check(server.server.port, {"-W1", bound}, 600ms, {}, 10s);
      EXPECT_EQ(statusName(result.status), statusName(status)) << bound << ": " << result.summary;
      EXPECT_TRUE(std::regex_match(
          result.summary,
          std::regex(R"(timed out after 2 s in the health check: GET http://127\.0\.0\.1:[0-9]+)"
                     R"(/health: .+)")))
          << bound << ": " << result.summary;
      // No stage after the health check ran, so only the counts and the health time lead the data.
      EXPECT_TRUE(result.perfdata.starts_with("ticks=0;;1:;0; messages=0;;;0; health="))
          << result.perfdata;
    }
  }
  // Ticks, then a silent feed: the bound cuts the window; what came is kept,
  // and the count below the critical range does not make it CRITICAL.
  backend::StandInConfig config;
  config.feed.script = threeFreshTicks();
  TestBackend server(config);
  // -W 1 passes the window rule with -t 2, but check() sets the run's window to 10 s, so the 2 s
  // bound arrives inside the window.
  CheckResult result = check(server.server.port, {"-W", "1", "-t", "2", "-c", "5:"}, 10s);
  // The three ticks fall short of "5:", yet the status is the bound's UNKNOWN, not CRITICAL.
  EXPECT_EQ(statusName(result.status), "UNKNOWN") << result.summary;
  EXPECT_TRUE(std::regex_match(
      result.summary,
      std::regex(
          R"(timed out after 2 s in the window; 3 XAUUSD ticks in [0-9.]+ s )"
          R"(\(critical below 5\); latest Bid=2652\.00 Ask=2652\.50 LP=LMAX, [0-9.]+ s old)")))
      << result.summary;
  // The counts of what came before the cut are kept, and an age follows because a tick arrived.
  EXPECT_TRUE(result.perfdata.starts_with("ticks=3;;5:;0; messages=3;;;0; age="))
      << result.perfdata;
}

TEST_F(CheckSituations, AnIPv6LoopbackIsWrittenInBracketsInEveryRequest) {
  backend::StandInConfig config;
  config.address = "::1";
  config.feed.script = threeFreshTicks();
  auto [started, error] = backend::startStandIn(config);
  if (!error.text.empty()) GTEST_SKIP() << "no IPv6 loopback here: " << error.text;
  backend::stopStandIn(started);

  // The bare and the bracketed literal must both lead to the same bracketed Host.
  for (const char* host : {"::1", "[::1]"}) {
    TestBackend server(config);
    const std::string port = std::to_string(server.server.port);
    CheckResult result = check(server.server.port, {"-H", host});
    EXPECT_EQ(statusName(result.status), "OK") << host << ": " << result.summary;
    EXPECT_TRUE(result.summary.starts_with("3 XAUUSD ticks in ")) << host << ": " << result.summary;
    // The health check, the login and the feed's opening handshake.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u) << host;
    for (const auto& request : requests)
      EXPECT_EQ(headerValue(request, "Host"), "[::1]:" + port) << host << " " << request.target;
  }
  // A refused connection names the URL with the brackets.
  CheckResult down = check(closedPort(), {"-H", "::1"});
  // The refused URL in the summary keeps the brackets too.
  EXPECT_TRUE(down.summary.starts_with("backend not answering: GET http://[::1]:")) << down.summary;
}

TEST_F(CheckSituations, PerformanceDataFollowsThePluginSyntax) {
  backend::StandInConfig config;
  config.feed.script = threeFreshTicks();
  TestBackend server(config);
  CheckResult result = check(server.server.port, {"-w", "5:", "--age-critical", "30"});
  // Each figure follows label=value[unit];warn;crit;min;max. Ticks carry the warning "5:" and the
  // default critical "1:", age only the critical 30, the stage times no thresholds, and
  // market_open a maximum of 1.
  EXPECT_TRUE(std::regex_match(
      result.perfdata,
      std::regex(
          R"(ticks=3;5:;1:;0; messages=3;;;0; age=[0-9.]+s;;30;0; health=[0-9.]+s )"
          R"(login=[0-9.]+s connect=[0-9.]+s first_tick=[0-9.]+s max_gap=[0-9.]+s )"
          R"(price_unchanged=[0-9.]+s;;@40:;0; spread_ratio=[0-9.]+;@50:;;0; blowouts=0;;;0; )"
          R"(outliers=0;;;0; level_shifts=0;;;0; out_of_order=0;;;0; duplicates=0;;;0; )"
          R"(crossed=0;;;0; nonpositive=0;;;0; market_open=1;;;0;1)")))
      << result.perfdata;
  // The quality's ranges as given, and the counts of what was found.
  backend::StandInConfig faulty;
  // The second quote is crossed, and the third, stamped 3 s ago, is earlier than the second, so
  // crossed and out_of_order are each 1.
  faulty.feed.script = quotes({{2650, 2650.5}, {2651, 2650.5}, {2652, 2652.5, 3}});
  TestBackend faultyServer(faulty);
  CheckResult counted =
      check(faultyServer.server.port,
            {"--frozen-warning", "@20:", "--frozen-critical=@30:", "--spread-critical", "@90:"});
  EXPECT_TRUE(std::regex_search(
      counted.perfdata,
      std::regex(R"( price_unchanged=[0-9.]+s;@20:;@30:;0; spread_ratio=[0-9.]+;@50:;@90:;0; )"
                 R"(blowouts=0;;;0; outliers=0;;;0; level_shifts=0;;;0; out_of_order=1;;;0; )"
                 R"(duplicates=0;;;0; crossed=1;;;0; nonpositive=0;;;0; market_open)")))
      << counted.perfdata;

  // With the backend down, only the counts, the health time and market_open are written.
  CheckResult down = check(closedPort(), {});
  EXPECT_TRUE(std::regex_match(
      down.perfdata,
      std::regex(R"(ticks=0;;1:;0; messages=0;;;0; health=[0-9.]+s market_open=1;;;0;1)")))
      << down.perfdata;
}

TEST_F(CheckSituations, BackendTextIsMadePrintableInTheStatusLine) {
  backend::StandInConfig config;
  // The LP field holds an escape sequence, a "|", a newline, a C1 control and an accented letter;
  // the close frame's reason adds a bell and another "|".
  config.feed.script = {
      backend::text(
          R"({"symbol":"XAUUSD","bid":2650,"ask":2651,"timestamp":1765771200,"lp":"ev\u001b[31mil|x\n\u0085y\u00e9"})"),
      backend::pause(50ms), backend::closeFrame(4000, "bad\u0007|bye")};
  TestBackend server(config);
  CheckResult result = check(server.server.port, {});
  const std::string line = statusLine(result);
  EXPECT_NE(line.find("LP=ev?[31mil/x??yé"), std::string::npos) << line;
  // No byte before the final newline may be a control character or DEL.
  for (char c : line.substr(0, line.size() - 1))
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
  // Only one "|": the one before the performance data.
  EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 1) << line;
}

// The schedule's answer at the check's end, as the judgement takes it.
TEST(CheckMarket, TheScheduleAtTheChecksEnd) {
  // The default schedule must load into a market clock for the checks below.
  const MarketClockLoad load = loadMarketClock(defaultMarketSchedule());
  ASSERT_TRUE(load.clock) << load.error;
  // Saturday 17 January 2026, noon UTC.
  const auto saturday = std::chrono::system_clock::time_point(1768651200s);
  // Each call passes the check's instant and a grace of 300 s after the open.
  const MarketAtCheck closed = marketAtCheck(*load.clock, saturday, 300s);
  EXPECT_FALSE(closed.open);
  EXPECT_FALSE(closed.quotesExpected);
  EXPECT_EQ(closed.text, "market closed (weekend) until Sun 2026-01-18 18:00 EST (23:00 UTC)");
  // nextChange is the next open in seconds since the epoch, the same instant the text names.
  EXPECT_EQ(closed.nextChange, 1768777200.0);
  // Wednesday 14 January 2026, 15:00 UTC: open until 17:00 in New York.
  const MarketAtCheck open = marketAtCheck(*load.clock, saturday - 3 * 24h + 3h, 300s);
  EXPECT_TRUE(open.open);
  EXPECT_TRUE(open.quotesExpected);
  // An open market expecting quotes has no text, so a summary gets no market clause.
  EXPECT_EQ(open.text, "");
  EXPECT_EQ(open.nextChange, 1768428000.0);
}

}  // namespace
}  // namespace quotecheck
