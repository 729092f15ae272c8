/*
 * Tests parseCheckArguments: the defaults it fills in, the short, long and joined forms of each
 * option, and the rule tying the timeout to the window. It also covers host literals, help and
 * version, and the exact wording of each usage error. Each test parses an argument vector and
 * inspects the returned OptionsParse: its action decides whether the other fields matter, options
 * holds the settings and error the message. Derived values are read through checkTimeoutSeconds,
 * frozenCriticalRange, spreadWarningRange and rangeAlerts, so the tests pin what the judging code
 * later reads. The last loop checks that no usage error echoes the value a user gave.
 */
#include "plugin/check_options.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "plugin/parsed_check_options.hpp"

namespace quotecheck {
namespace {

// Takes the vector by value and moves it on, so each test can pass a braced list of literals
// directly.
OptionsParse parse(std::vector<std::string> args) {
  return parseCheckArguments(std::move(args));
}

// Unset optional thresholds are expected empty, meaning no limit, while the tick count has a
// critical range by default: "1:" alerts on 0 ticks and not on 1, so a window with no ticks is
// critical unless another range is given.
TEST(CheckOptions, DefaultsAreTheDocumentedOnes) {
  OptionsParse p = parse({});
  ASSERT_EQ(p.action, OptionsAction::check);
  EXPECT_EQ(p.options.host, "localhost");
  EXPECT_EQ(p.options.port, 7999);
  EXPECT_EQ(p.options.windowSeconds, 10);
  EXPECT_FALSE(p.options.tickWarning);
  EXPECT_EQ(p.options.tickCritical.text, "1:");
  EXPECT_TRUE(rangeAlerts(p.options.tickCritical, 0));
  EXPECT_FALSE(rangeAlerts(p.options.tickCritical, 1));
  EXPECT_FALSE(p.options.ageWarning);
  EXPECT_FALSE(p.options.ageCritical);
  EXPECT_EQ(p.options.backendRoot, "");
  EXPECT_EQ(p.options.prometheusTextfile, "");
  EXPECT_FALSE(p.options.verbose);
  EXPECT_FALSE(p.options.timeoutSeconds);
  EXPECT_EQ(marketScheduleText(p.options.market.schedule),
            "market hours: the default XAUUSD calendar (America/New_York)");
  EXPECT_EQ(p.options.market.openGrace, std::chrono::seconds(300));
  // A showChanges of 0 stands for no listing of market-hour changes; the flag alone gives 20, as a
  // later test shows.
  EXPECT_EQ(p.options.market.showChanges, 0);
  // timeoutSeconds stays unset, and the bound used comes from checkTimeoutSeconds, expected to be
  // the window plus 20 s: 10 + 20 = 30 here, and 300 + 20 = 320 with -W 300 below.
  EXPECT_EQ(checkTimeoutSeconds(p.options), 30);
  // Unless a state follows the timeout after a colon, a run cut by the bound is expected to report
  // UNKNOWN.
  EXPECT_EQ(p.options.timeoutStatus, CheckStatus::unknown);
  EXPECT_EQ(checkTimeoutSeconds(parse({"-W", "300"}).options), 320);
  // The quote judge's, and the thresholds taken from them.
  EXPECT_EQ(p.options.judge.frozenAfterSeconds, 40);
  EXPECT_EQ(p.options.judge.spreadRatio, 50);
  EXPECT_EQ(p.options.judge.spikeMads, 10);
  EXPECT_EQ(p.options.judge.quoteWindow, 50u);
  EXPECT_FALSE(p.options.frozenWarning);
  EXPECT_FALSE(p.options.frozenCritical);
  EXPECT_FALSE(p.options.spreadWarning);
  EXPECT_FALSE(p.options.spreadCritical);
  // No frozen or spread range is given, so these helpers build them from the judge's settings:
  // frozenAfterSeconds 40 becomes "@40:" and spreadRatio 50 becomes "@50:", ranges that alert at
  // the setting and above.
  EXPECT_EQ(frozenCriticalRange(p.options).text, "@40:");
  EXPECT_EQ(spreadWarningRange(p.options).text, "@50:");
  // A window too short to judge a freeze gives WARNING unless --short-window says otherwise.
  EXPECT_EQ(p.options.shortWindowStatus, CheckStatus::warning);
}

// The default thresholds follow the judge's settings, and alert from the
// setting itself on: a price frozen at 40 s, a blowout at 50 times.
TEST(CheckOptions, TheQualityThresholdsFollowTheJudgeAndIncludeIt) {
  // Long options take their value either as the next argument or after "=", and a fractional ratio
  // is kept as given.
  OptionsParse p = parse({"--frozen-after", "90", "--spread-ratio=12.5"});
  ASSERT_EQ(p.action, OptionsAction::check) << p.error;
  const NagiosRange frozen = frozenCriticalRange(p.options);
  EXPECT_EQ(frozen.text, "@90:");
  EXPECT_TRUE(rangeAlerts(frozen, 90));
  // The boundary is inclusive: 90 alerts and 89.999 does not, so a price frozen for exactly the
  // setting counts.
  EXPECT_FALSE(rangeAlerts(frozen, 89.999));
  const NagiosRange spread = spreadWarningRange(p.options);
  EXPECT_EQ(spread.text, "@12.5:");
  EXPECT_TRUE(rangeAlerts(spread, 12.5));
  EXPECT_FALSE(rangeAlerts(spread, 12.499));
  // A range given replaces the default.
  OptionsParse given = parse({"--frozen-critical", "~:60", "--spread-warning=20"});
  ASSERT_EQ(given.action, OptionsAction::check) << given.error;
  EXPECT_EQ(frozenCriticalRange(given.options).text, "~:60");
  EXPECT_EQ(spreadWarningRange(given.options).text, "20");
}

// The window opens after the three stages, so a bound of the window's
// length or less would cut every run in it: the bound must be at least the
// window plus one second, in either order of the options.
TEST(CheckOptions, TheTimeoutMustBeLongerThanTheWindow) {
  // Each case pairs arguments with whether they are accepted. A bound equal to the window is
  // refused and one second more is taken, at windows of 10 (the default), 5, 6, 1 and 300 s. "-t 6
  // -W 6" gives the window after the timeout, so the comparison must wait until all options are
  // read; "7:critical" shows the state suffix does not change the seconds compared.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"-t", "10"}, false},  // the default window, 10 s
      {{"-t", "11"}, true},
      {{"-W", "5", "-t", "5"}, false},
      {{"-W", "5", "-t", "6"}, true},
      {{"-t", "6", "-W", "6"}, false},
      {{"-t", "7:critical", "-W", "6"}, true},
      {{"-t", "1", "-W", "1"}, false},
      {{"-t", "2", "-W", "1"}, true},
      {{"-W", "300", "-t", "300"}, false},
      {{"-W", "300", "-t", "301"}, true},
      {{"-W", "300"}, true},  // the default bound, the window plus 20 s
  };
  for (const auto& [args, accepted] : cases) {
    OptionsParse p = parse(args);
    std::string given;
    // The joined arguments only label a failing expectation.
    for (const auto& arg : args) given += arg + " ";
    if (accepted) {
      EXPECT_EQ(p.action, OptionsAction::check) << given << ": " << p.error;
    } else {
      EXPECT_EQ(p.action, OptionsAction::usageError) << given;
      // Every refused case must give this exact message, whichever of the two options came first.
      EXPECT_EQ(p.error, "--timeout must be longer than --window: the connection stages come first")
          << given;
    }
  }
  // Help and version are no check: the rule does not stand in their way.
  EXPECT_EQ(parse({"-t", "3", "-h"}).action, OptionsAction::help);
}

TEST(CheckOptions, TheTimeoutTakesAStateAfterAColon) {
  // The state after the colon is expected in any letter case, or as a number where 2 means
  // critical; with no suffix it stays unknown. Joined short forms such as "-t9:ok" are accepted
  // too.
  const std::tuple<std::vector<std::string>, int, CheckStatus> cases[] = {
      {{"-t", "15"}, 15, CheckStatus::unknown},
      {{"--timeout=50:CRITICAL"}, 50, CheckStatus::critical},
      {{"-t", "17:warning"}, 17, CheckStatus::warning},
      {{"-W2", "-t9:ok"}, 9, CheckStatus::ok},
      {{"-t", "3600:Unknown"}, 3600, CheckStatus::unknown},
      {{"-t", "12:2"}, 12, CheckStatus::critical},
      {{"-W", "100", "-t", "120"}, 120, CheckStatus::unknown},
  };
  for (const auto& [args, seconds, state] : cases) {
    OptionsParse p = parse(args);
    // The -t argument is the last one in every case, so args.back() names it in failure output.
    ASSERT_EQ(p.action, OptionsAction::check) << args.back() << ": " << p.error;
    EXPECT_EQ(checkTimeoutSeconds(p.options), seconds) << args.back();
    EXPECT_EQ(p.options.timeoutStatus, state) << args.back();
  }
}

TEST(CheckOptions, ShortLongAndJoinedFormsAllWork) {
  // One list uses each option in one of its forms: a separate value, a joined "=value", a short
  // flag with its value attached ("-W30"), and a state word in capitals ("UNKNOWN").
  OptionsParse p = parse({"-H",
                          "backend-1.example",
                          "--port=8123",
                          "-W30",
                          "--warning",
                          "5:",
                          "-c",
                          "@0:2",
                          "--age-warning",
                          "2.5",
                          "--age-critical=60",
                          "--tick-root",
                          "/srv/backend",
                          "--prometheus-textfile=/tmp/q.prom",
                          "-v",
                          "--frozen-after=30",
                          "--spread-ratio",
                          "25",
                          "--spike-mads=8",
                          "--quote-window",
                          "40",
                          "--frozen-warning",
                          "@20:",
                          "--frozen-critical=@25:",
                          "--spread-warning",
                          "@10:",
                          "--spread-critical=@20:",
                          "--short-window",
                          "UNKNOWN"});
  ASSERT_EQ(p.action, OptionsAction::check) << p.error;
  EXPECT_EQ(p.options.host, "backend-1.example");
  EXPECT_EQ(p.options.port, 8123);
  EXPECT_EQ(p.options.windowSeconds, 30);
  ASSERT_TRUE(p.options.tickWarning);
  EXPECT_EQ(p.options.tickWarning->text, "5:");
  EXPECT_EQ(p.options.tickCritical.text, "@0:2");
  EXPECT_EQ(p.options.ageWarning, 2.5);
  EXPECT_EQ(p.options.ageCritical, 60.0);
  EXPECT_EQ(p.options.backendRoot, "/srv/backend");
  EXPECT_EQ(p.options.prometheusTextfile, "/tmp/q.prom");
  EXPECT_TRUE(p.options.verbose);
  EXPECT_EQ(p.options.judge.frozenAfterSeconds, 30);
  EXPECT_EQ(p.options.judge.spreadRatio, 25);
  EXPECT_EQ(p.options.judge.spikeMads, 8);
  EXPECT_EQ(p.options.judge.quoteWindow, 40u);
  // No option in the list sets confirmTicks; the test expects 20 for it here.
  EXPECT_EQ(p.options.judge.confirmTicks, 20u);
  ASSERT_TRUE(p.options.frozenWarning && p.options.frozenCritical);
  EXPECT_EQ(p.options.frozenWarning->text, "@20:");
  EXPECT_EQ(p.options.frozenCritical->text, "@25:");
  ASSERT_TRUE(p.options.spreadWarning && p.options.spreadCritical);
  EXPECT_EQ(p.options.spreadWarning->text, "@10:");
  EXPECT_EQ(p.options.spreadCritical->text, "@20:");
  EXPECT_EQ(p.options.shortWindowStatus, CheckStatus::unknown);
  // Like the timeout's state, --short-window accepts the number 2 for critical and a lowercase
  // word.
  EXPECT_EQ(parse({"--short-window=2"}).options.shortWindowStatus, CheckStatus::critical);
  EXPECT_EQ(parse({"--short-window", "ok"}).options.shortWindowStatus, CheckStatus::ok);
  // Port 1, the lowest accepted, given with the short -p beside the long --hostname.
  EXPECT_EQ(parse({"--hostname", "127.0.0.1", "-p", "1"}).options.host, "127.0.0.1");
  // "always" as the market hours sets the schedule's always flag instead of naming a file, and a
  // grace of 0 lies within the accepted 0 to 86400.
  OptionsParse market = parse({"--market-hours", "always", "--market-open-grace=0"});
  ASSERT_EQ(market.action, OptionsAction::check) << market.error;
  EXPECT_TRUE(market.options.market.schedule.always);
  EXPECT_EQ(market.options.market.openGrace, std::chrono::seconds(0));
  // Alone, 20 changes; a count only joined to it, so a word after it stays
  // a word of its own.
  EXPECT_EQ(parse({"--market-hours-show"}).options.market.showChanges, 20);
  EXPECT_EQ(parse({"--market-hours-show=1000", "-v"}).options.market.showChanges, 1000);
  // "5" is not taken as the count, so it is reported as a stray second argument.
  EXPECT_EQ(parse({"--market-hours-show", "5"}).error, "unexpected argument 2: not an option");
}

TEST(CheckOptions, IPv6LiteralsAreKeptWithoutBrackets) {
  // Brackets around an IPv6 literal are dropped, and unbracketed literals, including one ending in
  // an IPv4 address, are kept as given.
  const std::pair<const char*, const char*> cases[] = {
      {"::1", "::1"},
      {"[::1]", "::1"},
      {"fe80::1:2", "fe80::1:2"},
      {"[2001:db8::7]", "2001:db8::7"},
      {"::ffff:127.0.0.1", "::ffff:127.0.0.1"},
  };
  for (auto [given, kept] : cases) {
    OptionsParse p = parse({"-H", given});
    ASSERT_EQ(p.action, OptionsAction::check) << given << ": " << p.error;
    EXPECT_EQ(p.options.host, kept) << given;
  }
}

TEST(CheckOptions, HelpAndVersion) {
  // The short and long forms give the same action.
  EXPECT_EQ(parse({"-h"}).action, OptionsAction::help);
  EXPECT_EQ(parse({"--help"}).action, OptionsAction::help);
  EXPECT_EQ(parse({"-V"}).action, OptionsAction::version);
  EXPECT_EQ(parse({"--version"}).action, OptionsAction::version);
}

// An argument list and the exact usage error it must produce.
struct BadCase {
  std::vector<std::string> args;
  const char* error;
};

TEST(CheckOptions, UsageErrorsSayWhatIsWrong) {
  // Errors name an option by its long form even when the short one was used (-W as --window, -c as
  // --critical). An unknown option is named only up to any "=", and a short one only by its dash
  // and first letter. Stray arguments are numbered from 1 among all arguments. An unreadable
  // --market-hours path gives the system's reason, and an empty one leaves a space before the
  // colon. In -t, "5:" and "5:4" fail on the state, ":critical" on the seconds.
  const BadCase cases[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"--password", "secret"}, "unknown option '--password'"},
      {{"--password=x"}, "unknown option '--password'"},
      {{"--pass=x"}, "unknown option '--pass'"},
      {{"--pass=x=y"}, "unknown option '--pass'"},
      {{"-Px"}, "unknown option '-P'"},
      {{"extra"}, "unexpected argument 1: not an option"},
      {{"-v", "hunter2"}, "unexpected argument 2: not an option"},
      {{"-W", "0"}, "--window needs whole seconds from 1 to 300"},
      {{"-W", "301"}, "--window needs whole seconds from 1 to 300"},
      {{"-W", "1.5"}, "--window needs whole seconds from 1 to 300"},
      {{"-p", "0"}, "--port needs a port number from 1 to 65535"},
      {{"-p", "65536"}, "--port needs a port number from 1 to 65535"},
      {{"-c", "5:1"}, "--critical needs a range: N, N:, ~:N, N:M or @N:M"},
      {{"-w", "x"}, "--warning needs a range: N, N:, ~:N, N:M or @N:M"},
      {{"--age-warning", "-1"}, "--age-warning needs a number of seconds, 0 or more"},
      {{"--age-critical", "soon"}, "--age-critical needs a number of seconds, 0 or more"},
      {{"-H", "host/../x"}, "--hostname needs a host name, an IPv4 address or an IPv6 literal"},
      {{"--hostname=a b"}, "--hostname needs a host name, an IPv4 address or an IPv6 literal"},
      {{"-H", ""}, "--hostname needs a host name, an IPv4 address or an IPv6 literal"},
      {{"-H", "[::1"}, "--hostname needs a host name, an IPv4 address or an IPv6 literal"},
      {{"-H", "::g"}, "--hostname needs a host name, an IPv4 address or an IPv6 literal"},
      {{"-H", "[]"}, "--hostname needs a host name, an IPv4 address or an IPv6 literal"},
      {{"-H", "[localhost]"}, "--hostname needs a host name, an IPv4 address or an IPv6 literal"},
      {{"-H", "1:2:3"}, "--hostname needs a host name, an IPv4 address or an IPv6 literal"},
      {{"--hostname"}, "--hostname needs a value"},
      {{"--verbose=yes"}, "option '--verbose' takes no value"},
      {{"-vyes"}, "option '-v' takes no value"},
      {{"--tick-root="}, "--tick-root needs a directory"},
      {{"--market-hours", "/nonexistent/hours"},
       "--market-hours /nonexistent/hours: cannot be read (No such file or directory)"},
      {{"--market-hours="}, "--market-hours : cannot be read (No such file or directory)"},
      {{"--market-open-grace", "-1"}, "--market-open-grace needs whole seconds from 0 to 86400"},
      {{"--market-open-grace", "86401"}, "--market-open-grace needs whole seconds from 0 to 86400"},
      {{"--market-open-grace", "5m"}, "--market-open-grace needs whole seconds from 0 to 86400"},
      {{"--market-hours-show=0"}, "--market-hours-show=N needs a count of changes from 1 to 1000"},
      {{"--market-hours-show=1001"},
       "--market-hours-show=N needs a count of changes from 1 to 1000"},
      {{"-t", "0"}, "--timeout needs whole seconds from 1 to 3600, optionally :STATE"},
      {{"-t", "3601"}, "--timeout needs whole seconds from 1 to 3600, optionally :STATE"},
      {{"-t", "2.5"}, "--timeout needs whole seconds from 1 to 3600, optionally :STATE"},
      {{"-t", ":critical"}, "--timeout needs whole seconds from 1 to 3600, optionally :STATE"},
      {{"-t", "5:"}, "--timeout: the state after ':' is ok, warning, critical or unknown"},
      {{"-t", "5:fatal"}, "--timeout: the state after ':' is ok, warning, critical or unknown"},
      {{"-t", "5:4"}, "--timeout: the state after ':' is ok, warning, critical or unknown"},
      {{"--frozen-after", "0"}, "--frozen-after needs whole seconds from 1 to 86400"},
      {{"--spread-ratio", "1"}, "--spread-ratio needs a ratio from 2 to 10000"},
      {{"--spike-mads", "0"}, "--spike-mads needs a number from 1 to 1000"},
      {{"--quote-window", "5"}, "--quote-window needs whole ticks from 10 to 10000"},
      {{"--frozen-warning", "x"}, "--frozen-warning needs a range: N, N:, ~:N, N:M or @N:M"},
      {{"--frozen-critical", "9:1"}, "--frozen-critical needs a range: N, N:, ~:N, N:M or @N:M"},
      {{"--spread-warning="}, "--spread-warning needs a range: N, N:, ~:N, N:M or @N:M"},
      {{"--spread-critical", "@"}, "--spread-critical needs a range: N, N:, ~:N, N:M or @N:M"},
      {{"--short-window", "fine"},
       "--short-window needs a state: ok, warning, critical or unknown"},
      {{"--short-window", "4"}, "--short-window needs a state: ok, warning, critical or unknown"},
  };
  // Each case has at least one argument, so c.args[0] is there to label a failure.
  for (const auto& c : cases) {
    OptionsParse p = parse(c.args);
    EXPECT_EQ(p.action, OptionsAction::usageError) << c.args[0];
    EXPECT_EQ(p.error, c.error) << c.args[0];
  }
  // Whatever the mistake, the value given never shows.
  const std::string secret = "hunter2";
  // The same fixed value goes through each kind of mistake: unknown long, abbreviated and short
  // options, stray words, a value given to a flag, a bad host, and bad numbers, ranges and states.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--password=" + secret},
                                             {"--pass=" + secret},
                                             {"-P" + secret},
                                             {secret},
                                             {"-v", secret},
                                             {"--verbose=" + secret},
                                             {"-H", secret + "/"},
                                             {"-p", secret},
                                             {"-W", secret},
                                             {"-w", secret},
                                             {"--age-critical=" + secret},
                                             {"--frozen-critical=" + secret},
                                             {"--spread-ratio", secret},
                                             {"--short-window", secret}}) {
    OptionsParse p = parse(args);
    EXPECT_EQ(p.action, OptionsAction::usageError) << args[0];
    // npos means the value appears nowhere in the message.
    EXPECT_EQ(p.error.find(secret), std::string::npos) << p.error;
  }
}

}  // namespace
}  // namespace quotecheck
