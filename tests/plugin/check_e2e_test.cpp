// check_quotecheck with its defaults (localhost:7999) against the bundled
// backend program: these run one at a time with the other port-7999 tests.
#include <gtest/gtest.h>

#include <regex>

#include "support/child_process.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;

class CheckDefaults : public testing::Test {
 protected:
  void SetUp() override { root = freshDirectory("quotecheck-check-e2e"); }
  void TearDown() override { std::filesystem::remove_all(root); }

  // Silence is judged at any hour of the week.
  ChildResult check(std::vector<std::string> args) {
    args.insert(args.begin(), CHECK_QUOTECHECK_BINARY);
    args.insert(args.end(), {"--market-hours", "always"});
    return runChild(args, root);
  }
  BackgroundChild startBackend(std::vector<std::string> flags) {
    std::vector<std::string> argv = {QUOTECHECK_BACKEND_BINARY, "--root", root.string()};
    argv.insert(argv.end(), flags.begin(), flags.end());
    BackgroundChild backend = startChild(argv);
    EXPECT_NE(readLine(backend).find("listening on 127.0.0.1:7999"), std::string::npos);
    return backend;
  }
  std::filesystem::path root;
};

TEST_F(CheckDefaults, TheBundledBackendIsOkMarketClosedIsCriticalAndStoppedIsCriticalAtOnce) {
  BackgroundChild backend = startBackend({});
  ChildResult ok = check({"-W", "5"});
  EXPECT_EQ(stopChild(backend), 0);
  EXPECT_EQ(ok.exitStatus, 0) << ok.outText;
  EXPECT_TRUE(std::regex_match(
      ok.outText,
      std::regex(
          R"(QUOTECHECK OK - [0-9]+ XAUUSD ticks in 5(\.[0-9])? s, latest Bid=[0-9.]+ Ask=[0-9.]+ )"
          R"(LP=\S+, [0-9.]+ s old \| ticks=[0-9]+;;1:;0; messages=[0-9]+;;;0; )"
          R"(age=[0-9.]+s;;;0; health=[0-9.]+s login=[0-9.]+s connect=[0-9.]+s )"
          R"(first_tick=[0-9.]+s( max_gap=[0-9.]+s)? price_unchanged=[0-9.]+s;;@40:;0; )"
          R"(spread_ratio=[0-9.]+;@50:;;0; blowouts=0;;;0; outliers=0;;;0; level_shifts=0;;;0; )"
          R"(out_of_order=0;;;0; duplicates=0;;;0; crossed=0;;;0; nonpositive=0;;;0; )"
          R"(market_open=1;;;0;1\n)")))
      << ok.outText;

  backend = startBackend({"--market-closed"});
  ChildResult closed = check({"-W", "1"});
  EXPECT_EQ(stopChild(backend), 0);
  EXPECT_EQ(closed.exitStatus, 2) << closed.outText;
  // The window is measured: on a busy machine it may end a little late.
  EXPECT_TRUE(std::regex_match(
      closed.outText,
      std::regex(
          R"(QUOTECHECK CRITICAL - 0 XAUUSD ticks in 1(\.[0-9])? s \(critical below 1\); 0 feed messages \| .*\n)")))
      << closed.outText;

  const auto started = std::chrono::steady_clock::now();
  ChildResult stopped = check({});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(stopped.exitStatus, 2);
  EXPECT_TRUE(stopped.outText.starts_with(
      "QUOTECHECK CRITICAL - backend not answering: GET http://localhost:7999/health: "
      "Connection refused | ticks=0;;1:;0;"))
      << stopped.outText;
}

// Ticks dated after the local clock, by a clock an hour ahead or by
// timestamps in milliseconds, are no fresh feed: the age limit fails, and the
// status line says why.
TEST_F(CheckDefaults, TicksDatedAheadOfTheLocalClockFailTheAgeLimit) {
  struct Case {
    std::vector<std::string> flags;
    std::string ahead;  // a regular expression for the seconds ahead
  };
  const Case cases[] = {
      {{"--ticks-ahead", "3600"}, R"(3[56][0-9][0-9](\.[0-9])?)"},
      {{"--millisecond-ticks"}, R"([0-9]{13}(\.[0-9])?)"},
  };
  for (const Case& c : cases) {
    BackgroundChild backend = startBackend(c.flags);
    ChildResult result = check({"-W", "2", "--age-critical", "60"});
    EXPECT_EQ(stopChild(backend), 0);
    EXPECT_EQ(result.exitStatus, 2) << result.outText;
    EXPECT_TRUE(std::regex_match(
        result.outText,
        std::regex(
            R"(QUOTECHECK CRITICAL - latest tick dated )" + c.ahead +
            R"( s after the local clock \(clock skew, or a timestamp not in seconds; critical 60 )"
            R"(s\); [0-9]+ XAUUSD ticks in 2(\.[0-9])? s, latest Bid=[0-9.]+ Ask=[0-9.]+ LP=\S+ \| )"
            R"(ticks=[0-9]+;;1:;0; messages=[0-9]+;;;0; dated_ahead=[0-9.]+s;;;0; .*\n)")))
        << result.outText;
  }
}

}  // namespace
}  // namespace quotecheck
