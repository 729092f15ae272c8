#include "demo_options.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace quotecheck::backend {
namespace {

template <class T>
std::optional<T> number(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

const ScenarioFlag* findScenario(std::string_view flag) {
  if (!flag.starts_with("--")) return nullptr;
  for (const ScenarioFlag& s : scenarioFlags())
    if (s.name == flag.substr(2)) return &s;
  return nullptr;
}

// Whether a known option takes a value; nothing for an unknown one.
std::optional<bool> takesValue(std::string_view name) {
  for (std::string_view known : {"--port", "--root", "--rate", "--step", "--seed", "--duration"})
    if (name == known) return true;
  for (std::string_view known : {"--help", "-h", "--version"})
    if (name == known) return false;
  if (const ScenarioFlag* s = findScenario(name)) return !s->argument.empty();
  return std::nullopt;
}

// Errors name the option, never a value: the text before '=' of an option,
// and only the place of a word that is no option (it may be a value meant
// for one, such as a password).
std::string unknownArgument(std::string_view arg, std::size_t position) {
  if (!arg.starts_with("-"))
    return "unexpected argument " + std::to_string(position) + ": not an option";
  std::string name(arg.substr(0, arg.find('=')));
  std::optional<bool> known = name.size() < arg.size() ? takesValue(name) : std::nullopt;
  if (!known) return "unknown option " + name;
  return name + (*known ? " takes its value as the next argument" : " takes no value");
}

}  // namespace

DemoCommand parseDemoCommand(const std::vector<std::string_view>& args) {
  DemoCommand c;
  DemoOptions& o = c.options;
  int scenarios = 0;
  // The first error is the one reported: a missing value is not also a bad one.
  auto fail = [&](std::string error) {
    if (c.error.empty()) c.error = std::move(error);
  };
  for (std::size_t i = 0; i < args.size() && c.error.empty(); ++i) {
    std::string_view flag = args[i];
    auto value = [&]() -> std::string_view {
      if (i + 1 >= args.size()) {
        fail(std::string(flag) + " needs a value");
        return {};
      }
      return args[++i];
    };
    auto positive = [&](std::string_view text) -> long {
      auto n = number<long>(text);
      if (!n || *n <= 0) fail(std::string(flag) + " needs a whole number above 0");
      return n.value_or(0);
    };
    if (const ScenarioFlag* s = findScenario(flag)) {
      o.scenario = s->scenario;
      ++scenarios;
      if (s->argument.empty()) continue;
      long n = positive(value());
      if (s->scenario == Scenario::Flood)
        o.floodTicks = static_cast<std::uint64_t>(n);
      else if (s->scenario == Scenario::TicksAhead)
        o.ahead = std::chrono::seconds(n);
      else
        o.after = std::chrono::seconds(n);
    } else if (flag == "--port") {
      auto port = number<std::uint16_t>(value());
      if (!port) fail("--port needs a port number (0: any free port)");
      o.port = port.value_or(0);
    } else if (flag == "--root") {
      o.root = std::string(value());
    } else if (flag == "--rate" || flag == "--step") {
      auto x = number<double>(value());
      bool ok = x && *x > 0 && *x <= (flag == "--rate" ? 10000 : 1e6);
      if (!ok) fail(std::string(flag) + " needs a positive number");
      (flag == "--rate" ? o.rate : o.step) = x.value_or(1);
    } else if (flag == "--seed") {
      o.seed = static_cast<std::uint64_t>(positive(value()));
    } else if (flag == "--duration") {
      c.duration = positive(value());
    } else if (flag == "--help" || flag == "-h") {
      c.help = true;
    } else if (flag == "--version") {
      c.version = true;
    } else {
      fail(unknownArgument(flag, i + 1));
    }
  }
  if (c.error.empty() && scenarios > 1) c.error = "choose one scenario at a time";
  return c;
}

std::string demoUsage() {
  std::string text = R"(usage: quotecheck-backend [options]
  --port N          listen on 127.0.0.1:N (default 7999; 0: any free port)
  --root DIR        tick files go to DIR/data/ticks/XAUUSD (default .)
  --rate X          market moves per second (default 4)
  --step X          least XAUUSD bid move that is published (default 0.10)
  --seed N          seed of the market's random walk, to repeat a demo
                    (default: a new one each start)
  --duration N      exit after N seconds
  --version         print the version and exit
  --help            print this and exit
scenarios, one at a time; each line says what quotecheck then reports:
)";
  for (const ScenarioFlag& s : scenarioFlags()) {
    std::string flag = "  --" + std::string(s.name);
    if (!s.argument.empty()) flag += " " + std::string(s.argument);
    flag.resize(std::max<std::size_t>(flag.size() + 1, 20), ' ');
    text += flag + std::string(s.help) + "\n";
  }
  text += R"(--market-closed, --no-xauusd, --coarse-throttle and --flood write no tick file.
The tick file is named by the local date: run quotecheck in the same time zone
(TZ); the start line shows the file's date.
login: QUOTECHECK_BACKEND_ACCOUNT and QUOTECHECK_BACKEND_PASSWORD
(default demo-user / tulipfox)
Stops on SIGINT or SIGTERM (or after --duration), writing out the last ticks.
exit status: 0 after a stop, 64 usage error, 2 port in use, 1 any other
failure to start
)";
  return text;
}

}  // namespace quotecheck::backend
