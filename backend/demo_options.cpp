#include "demo_options.hpp"

#include <algorithm>
#include <climits>

#include "base/format.hpp"
#include "cli/command_line.hpp"

namespace quotecheck::backend {
namespace {

// The fixed options and one for each scenario.
std::vector<OptionSpec> demoOptions() {
  std::vector<OptionSpec> options = {
      {0, "port", true}, {0, "root", true},     {0, "rate", true},    {0, "step", true},
      {0, "seed", true}, {0, "duration", true}, {'h', "help", false}, {0, "version", false},
  };
  for (const ScenarioFlag& s : scenarioFlags()) options.push_back({0, s.name, !s.argument.empty()});
  return options;
}

const ScenarioFlag* findScenario(std::string_view name) {
  for (const ScenarioFlag& s : scenarioFlags())
    if (s.name == name) return &s;
  return nullptr;
}

// Errors name the option, never a value: the text before '=' of an option,
// and only the place of a word that is no option (it may be a value meant
// for one, such as a password).
std::string usageError(const ArgumentError& error) {
  switch (error.fault) {
    case ArgumentFault::unknownOption:
      return "unknown option " + error.option;
    case ArgumentFault::unwantedValue:
      return error.option + " takes no value";
    default:
      return describeArgumentError(error);
  }
}

// One option's value into `c`; what follows the option's name in the error,
// or empty.
std::string apply(DemoCommand& c, int& scenarios, const OptionSpec& spec, std::string_view value) {
  DemoOptions& o = c.options;
  const std::string_view name = spec.longName;
  auto positive = [&](std::string_view text) { return wholeNumberIn<long>(text, 1, LONG_MAX); };
  const std::string notPositive = " needs a whole number above 0";
  if (const ScenarioFlag* s = findScenario(name)) {
    o.scenario = s->scenario;
    ++scenarios;
    if (s->argument.empty()) return {};
    auto n = positive(value);
    if (!n) return notPositive;
    if (s->scenario == Scenario::Flood)
      o.floodTicks = static_cast<std::uint64_t>(*n);
    else if (s->scenario == Scenario::TicksAhead)
      o.ahead = std::chrono::seconds(*n);
    else if (s->scenario == Scenario::SpikeEvery)
      o.spikeEvery = static_cast<std::uint64_t>(*n);
    else if (s->scenario == Scenario::SpreadTimes)
      o.spreadTimes = static_cast<std::uint64_t>(*n);
    else
      o.after = std::chrono::seconds(*n);
  } else if (name == "port") {
    auto port = wholeNumber<std::uint16_t>(value);
    if (!port) return " needs a port number (0: any free port)";
    o.port = *port;
  } else if (name == "root") {
    o.root = std::string(value);
  } else if (name == "rate" || name == "step") {
    auto x = wholeNumberIn<double>(value, 0, name == "rate" ? 10000 : 1e6);
    if (!x || *x == 0) return " needs a positive number";
    (name == "rate" ? o.rate : o.step) = *x;
  } else if (name == "seed" || name == "duration") {
    auto n = positive(value);
    if (!n) return notPositive;
    if (name == "seed")
      o.seed = static_cast<std::uint64_t>(*n);
    else
      c.duration = *n;
  } else if (name == "help") {
    c.help = true;
  } else if (name == "version") {
    c.version = true;
  }
  return {};
}

}  // namespace

DemoCommand parseDemoCommand(const std::vector<std::string_view>& args) {
  DemoCommand c;
  int scenarios = 0;
  const std::vector<OptionSpec> options = demoOptions();
  ArgumentError error = walkOptions(args, options, ValueSyntax::nextOnly,
                                    [&](const OptionSpec& spec, std::string_view value) {
                                      return apply(c, scenarios, spec, value);
                                    });
  if (error.fault != ArgumentFault::none)
    c.error = usageError(error);
  else if (scenarios > 1)
    c.error = "choose one scenario at a time";
  return c;
}

std::string demoUsage() {
  const DemoOptions defaults;
  std::string text =
      formatText(R"(usage: quotecheck-backend [options]
  --port N          listen on 127.0.0.1:N (default %d; 0: any free port)
  --root DIR        tick files go to DIR/data/ticks/XAUUSD (default %s)
  --rate X          market moves per second (default %v)
  --step X          least XAUUSD bid move that is published (default %.2f)
  --seed N          seed of the market's random walk, to repeat a demo
                    (default: a new one each start)
  --duration N      exit after N seconds
  --version         print the version and exit
  --help            print this and exit
scenarios, one at a time; each line says what quotecheck then reports:
)",
                 defaults.port, defaults.root.string(), defaults.rate, defaults.step);
  for (const ScenarioFlag& s : scenarioFlags()) {
    std::string flag = "  --" + std::string(s.name);
    if (!s.argument.empty()) flag += " " + std::string(s.argument);
    flag.resize(std::max<std::size_t>(flag.size() + 1, 20), ' ');
    text += flag + std::string(s.help) + "\n";
  }
  const Credentials demo;
  text +=
      formatText(R"(--market-closed, --no-xauusd, --coarse-throttle and --flood write no tick file.
The tick file is named by the local date: run quotecheck in the same time zone
(TZ); the start line shows the file's date.
login: QUOTECHECK_BACKEND_ACCOUNT and QUOTECHECK_BACKEND_PASSWORD
(default %s / %s)
Stops on SIGINT or SIGTERM (or after --duration), writing out the last ticks.
exit status: 0 after a stop, 64 usage error, 2 port in use, 1 any other
failure to start
)",
                 demo.account, demo.password);
  return text;
}

}  // namespace quotecheck::backend
