// The shipped monitoring examples (contrib/) judged by the real engines, on
// loopback only: Icinga 2 and Nagios 4 validate their configuration, a real
// NRPE daemon runs check_quotecheck when check_nrpe asks, a real Nagios 4 core
// schedules it through NRPE and records its state, systemd-analyze verifies
// the units, and the textfile unit's command runs as its user, read by a real
// node_exporter (the alert rules: tests/prometheus.cmake).
//
// The examples are used as shipped, except for what only a test may change:
// the plugin's path (this build's), the ports (ephemeral), the window (short),
// the tick root (a temp dir) and, for NRPE, no TLS (-n).
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "support/backend_clients.hpp"
#include "support/child_process.hpp"
#include "support/demo_backend_child.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const fs::path kSource = QUOTECHECK_SOURCE_DIR;

std::string fileText(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// `text` with every `from` replaced by `to`; each must occur.
std::string substituted(std::string text,
                        const std::vector<std::pair<std::string, std::string>>& changes) {
  for (const auto& [from, to] : changes) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "the example no longer holds " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

void requireProgram(const char* path, const char* package) {
  ASSERT_TRUE(std::string(path) != "" && fs::exists(path))
      << "missing: apt-get install " << package << " (scripts/setup.sh --tests)";
}

// The daemons refuse to run as root; as root they run as the user their
// packages made, and must be able to write their directory.
struct DaemonUser {
  bool root = ::geteuid() == 0;
  std::string name = "nagios";

  // The lines a daemon's configuration needs with `prefix` ("nrpe" or "nagios").
  std::string configLines(const std::string& prefix) const {
    if (!root) return {};
    return prefix + "_user=" + name + "\n" + prefix + "_group=" + name + "\n";
  }
  void own(const fs::path& dir) const {
    if (!root) return;
    const passwd* user = ::getpwnam(name.c_str());
    ASSERT_NE(user, nullptr) << "no user " << name << ": apt-get install nagios4-core";
    for (auto& entry : fs::recursive_directory_iterator(dir))
      ASSERT_EQ(::chown(entry.path().c_str(), user->pw_uid, user->pw_gid), 0) << entry.path();
    ASSERT_EQ(::chown(dir.c_str(), user->pw_uid, user->pw_gid), 0) << dir;
  }
};

// Waits for `ready` to hold for the text of `path`, reading it again every
// 50 ms until `limit` passes. Returns the last text read.
std::string awaitFile(const fs::path& path, const std::function<bool(const std::string&)>& ready,
                      std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  std::string text;
  while (!ready(text = fileText(path)) && Clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  return text;
}

// A real NRPE daemon on loopback, serving the shipped command definition.
struct NrpeDaemon {
  fs::path dir;
  unsigned short port = closedPort();
  BackgroundChild child;

  NrpeDaemon(const fs::path& directory, unsigned short backendPort, const fs::path& tickRoot)
      : dir(directory) {
    fs::create_directories(dir);
    writeFile(
        dir / "check_quotecheck.cfg",
        substituted(fileText(kSource / "contrib/nrpe/check_quotecheck.cfg"),
                    {{"/usr/lib/nagios/plugins/check_quotecheck", CHECK_QUOTECHECK_BINARY},
                     // Silence is judged at any hour of the week here.
                     {"-p 7999", "-p " + std::to_string(backendPort) + " --market-hours always"},
                     {"-W 10", "-W 2"},
                     {"/srv/trading-backend", tickRoot.string()}}));
    DaemonUser user;
    writeFile(dir / "nrpe.cfg",
              "pid_file=" + (dir / "nrpe.pid").string() + "\n" +
                  "log_file=" + (dir / "nrpe.log").string() + "\n" + "server_address=127.0.0.1\n" +
                  "server_port=" + std::to_string(port) + "\n" + user.configLines("nrpe") +
                  "allowed_hosts=127.0.0.1\n" + "dont_blame_nrpe=0\n" + "command_timeout=60\n" +
                  "include=" + (dir / "check_quotecheck.cfg").string() + "\n");
    user.own(dir);
    child = startChild({NRPE, "-c", (dir / "nrpe.cfg").string(), "-f", "-n"});
    const std::string listening = "Listening for connections on port " + std::to_string(port);
    const std::string log = awaitFile(
        dir / "nrpe.log",
        [&](const std::string& text) { return text.find(listening) != std::string::npos; }, 10s);
    EXPECT_NE(log.find(listening), std::string::npos) << log;
  }
  ~NrpeDaemon() { stopChild(child); }
};

// check_nrpe as the monitoring server runs it.
ChildResult askNrpe(unsigned short port) {
  return runChild({CHECK_NRPE, "-H", "127.0.0.1", "-p", std::to_string(port), "-n", "-t", "60",
                   "-c", "check_quotecheck"},
                  fs::temp_directory_path());
}

class MonitoringEngines : public testing::Test {
 protected:
  void SetUp() override {
    root = freshDirectory("quotecheck-engines");
    // The daemons, once they run as another user, must reach the temp dir.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    ::unsetenv("QUOTECHECK_ACCOUNT");
    ::unsetenv("QUOTECHECK_PASSWORD");
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(MonitoringEngines, IcingaValidatesTheExampleForAnAgent) {
  requireProgram(ICINGA2, "icinga2-bin");
  // A master and the backend's host with its agent, in the zones
  // command_endpoint needs; the host carries the variable the example's
  // apply rule looks for.
  writeFile(root / "icinga2.conf", R"(include <itl>
const PluginDir = "/usr/lib/nagios/plugins"
object Endpoint "monitor" {}
object Zone "master" { endpoints = [ "monitor" ] }
object Endpoint "backend-1" {}
object Zone "backend-1" { endpoints = [ "backend-1" ]; parent = "master" }
object Host "backend-1" {
  check_command = "dummy"
  address = "127.0.0.1"
  zone = "master"
  vars.trading_backend = true
}
include ")" + (kSource / "contrib/icinga2/check_quotecheck.conf").string() +
                                       "\"\n");
  std::vector<std::string> argv = {
      ICINGA2, "daemon", "-C", "-c", (root / "icinga2.conf").string(), "-DNodeName=monitor"};
  for (const char* dir : {"DataDir", "LogDir", "CacheDir", "SpoolDir", "InitRunDir", "StateDir"}) {
    fs::create_directories(root / dir);
    argv.push_back("-D" + std::string(dir) + "=" + (root / dir).string());
  }
  argv.push_back("-DConfigDir=" + root.string());
  argv.push_back("-DRunAsUser=" + std::string(::getpwuid(::geteuid())->pw_name));
  argv.push_back("-DRunAsGroup=" + std::string(::getgrgid(::getegid())->gr_name));
  ChildResult result = runChild(argv, root);
  std::string all = result.outText;
  for (auto& line : result.errLines) all += line + "\n";
  EXPECT_EQ(result.exitStatus, 0) << all;
  EXPECT_NE(all.find("Instantiated 1 Service."), std::string::npos) << all;
  EXPECT_EQ(all.find("warning/"), std::string::npos) << all;
  EXPECT_EQ(all.find("critical/"), std::string::npos) << all;
}

// The CheckCommand takes every option of the plugin's help (by its short or
// its long name), and nothing the plugin does not know.
TEST_F(MonitoringEngines, TheIcingaCommandTakesEveryOptionOfTheHelp) {
  ChildResult help = runChild(std::vector<std::string>{CHECK_QUOTECHECK_BINARY, "--help"}, root);
  ASSERT_EQ(help.exitStatus, 0);
  std::vector<std::pair<std::string, std::string>> options;  // short (or empty), long
  const std::regex helpOption(R"(^ (?:-(\w), |    )--([a-z-]+))");
  std::istringstream lines(help.outText);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, helpOption)) continue;
    // These print and exit: nothing a monitoring engine runs as a check.
    if (m[2] == "version" || m[2] == "help" || m[2] == "market-hours-show") continue;
    options.emplace_back(m[1].matched ? "-" + m[1].str() : "", "--" + m[2].str());
  }
  ASSERT_GE(options.size(), 20u) << help.outText;
  std::set<std::string> arguments;
  const std::string conf = fileText(kSource / "contrib/icinga2/check_quotecheck.conf");
  const std::regex argument(R"re(\n    "(-[^"]+)" = \{)re");
  for (auto it = std::sregex_iterator(conf.begin(), conf.end(), argument);
       it != std::sregex_iterator(); ++it)
    arguments.insert((*it)[1]);
  for (const auto& [shortName, longName] : options) {
    const bool taken =
        arguments.erase(longName) + (shortName.empty() ? 0 : arguments.erase(shortName));
    EXPECT_EQ(taken, 1) << longName << " is not (or twice) in the CheckCommand";
  }
  EXPECT_TRUE(arguments.empty()) << "not an option of the plugin: " << *arguments.begin();
}

// Nagios 4 with Debian's sample templates, the example, and the host it names.
struct NagiosConfig {
  fs::path dir;
  NagiosConfig(const fs::path& directory, unsigned short nrpePort) : dir(directory) {
    fs::create_directories(dir / "checkresults");
    writeFile(dir / "check_quotecheck.cfg",
              substituted(fileText(kSource / "contrib/nagios/check_quotecheck.cfg"),
                          {{"-p 5666", "-p " + std::to_string(nrpePort) + " -n"}}));
    writeFile(dir / "host.cfg", R"(define host {
    use                     generic-host
    host_name               trading-backend
    address                 127.0.0.1
    max_check_attempts      1
    active_checks_enabled   0
    check_period            24x7
    contact_groups          admins
    notification_period     24x7
}
)");
    writeFile(dir / "resource.cfg",
              "$USER1$=" + fs::path(CHECK_NRPE).parent_path().string() + "\n");
    std::string main;
    for (const char* file : {"commands", "contacts", "timeperiods", "templates"})
      main += "cfg_file=/etc/nagios4/objects/" + std::string(file) + ".cfg\n";
    const auto at = [&](const char* name) { return (dir / name).string(); };
    main += "cfg_file=" + at("host.cfg") + "\ncfg_file=" + at("check_quotecheck.cfg") +
            "\nresource_file=" + at("resource.cfg") + "\nlog_file=" + at("nagios.log") +
            "\nstatus_file=" + at("status.dat") + "\ntemp_file=" + at("nagios.tmp") +
            "\ntemp_path=" + dir.string() + "\nlock_file=" + at("nagios.lock") +
            "\ncheck_result_path=" + at("checkresults") +
            "\nobject_cache_file=" + at("objects.cache") +
            "\nprecached_object_file=" + at("objects.precache") + "\n" +
            DaemonUser().configLines("nagios") +
            // Seconds as the time unit, so that the first check comes at once.
            "interval_length=1\nmax_service_check_spread=1\nstatus_update_interval=1\n"
            "retain_state_information=0\nuse_retained_scheduling_info=0\n"
            "check_external_commands=0\nenable_notifications=0\nuse_syslog=0\n"
            "illegal_macro_output_chars=`~$&|'\"<>\n";
    writeFile(dir / "nagios.cfg", main);
    DaemonUser().own(dir);
  }
  std::string path() const { return (dir / "nagios.cfg").string(); }
};

TEST_F(MonitoringEngines, NagiosValidatesTheExample) {
  requireProgram(NAGIOS4, "nagios4-core");
  NagiosConfig config(root / "nagios", 5666);
  ChildResult result = runChild({NAGIOS4, "-v", config.path()}, root);
  EXPECT_EQ(result.exitStatus, 0) << result.outText;
  EXPECT_NE(result.outText.find("Total Warnings: 0\n"), std::string::npos) << result.outText;
  EXPECT_NE(result.outText.find("Total Errors:   0\n"), std::string::npos) << result.outText;
  EXPECT_NE(result.outText.find("Checked 1 services."), std::string::npos) << result.outText;
}

TEST_F(MonitoringEngines, NrpeRunsTheCheckAndItsLineAndStatusComeBackWhole) {
  requireProgram(NRPE, "nagios-nrpe-server");
  requireProgram(CHECK_NRPE, "nagios-nrpe-plugin");
  struct Case {
    std::vector<std::string> backendFlags;
    int exitStatus;
    std::string line;  // a regular expression for the whole output
  };
  const Case cases[] = {
      {{},
       0,
       R"(QUOTECHECK OK - [0-9]+ XAUUSD ticks in 2(\.[0-9])? s, latest Bid=[0-9.]+ Ask=[0-9.]+ LP=\S+, )"
       R"([0-9.]+ s old \| ticks=[0-9]+;5:;1:;0; messages=[0-9]+;;;0; age=[0-9.]+s;30;120;0; )"
       R"(health=[0-9.]+s login=[0-9.]+s connect=[0-9.]+s first_tick=[0-9.]+s max_gap=[0-9.]+s )"
       R"(price_unchanged=[0-9.]+s;;@40:;0; spread_ratio=[0-9.]+;@50:;;0; blowouts=0;;;0; )"
       R"(outliers=0;;;0; level_shifts=0;;;0; out_of_order=0;;;0; duplicates=0;;;0; crossed=0;;;0; )"
       R"(nonpositive=0;;;0; )"
       R"(market_open=1;;;0;1\n)"},
      {{"--market-closed"},
       2,
       R"(QUOTECHECK CRITICAL - 0 XAUUSD ticks in 2(\.[0-9])? s \(critical below 1\); 0 feed messages; )"
       R"(tick file: .+ \| ticks=0;5:;1:;0; messages=0;;;0; health=[0-9.]+s login=[0-9.]+s )"
       R"(connect=[0-9.]+s market_open=1;;;0;1\n)"},
  };
  for (const auto& c : cases) {
    const fs::path backendRoot = freshDirectory("quotecheck-engines-backend");
    {
      DemoBackend backend(QUOTECHECK_BACKEND_BINARY, backendRoot, c.backendFlags);
      NrpeDaemon nrpe(root / "nrpe", backend.port, backendRoot);
      ChildResult result = askNrpe(nrpe.port);
      const std::string name = c.backendFlags.empty() ? "healthy" : c.backendFlags[0];
      EXPECT_EQ(result.exitStatus, c.exitStatus) << name << ": " << result.outText;
      EXPECT_TRUE(std::regex_match(result.outText, std::regex(c.line)))
          << name << ": " << result.outText;
    }
    // Only once the backend has stopped: until then it writes its tick file
    // through a temporary one that a removal can find, then miss.
    fs::remove_all(backendRoot);
  }
}

// The value of `key` in the status file's block for the example's service.
std::string serviceStatus(const std::string& statusFile, const std::string& key) {
  const auto block = statusFile.find("servicestatus {");
  if (block == std::string::npos) return {};
  const auto end = statusFile.find("\n\t}", block);
  const std::string text = statusFile.substr(block, end - block);
  if (text.find("\tservice_description=XAUUSD quotes\n") == std::string::npos) return {};
  const auto at = text.find("\t" + key + "=");
  if (at == std::string::npos) return {};
  const auto start = at + key.size() + 2;
  return text.substr(start, text.find('\n', start) - start);
}

TEST_F(MonitoringEngines, ANagiosCoreSchedulesTheCheckThroughNrpeAndRecordsItsState) {
  requireProgram(NAGIOS4, "nagios4-core");
  requireProgram(NRPE, "nagios-nrpe-server");
  requireProgram(CHECK_NRPE, "nagios-nrpe-plugin");
  // Under the test's directory, which goes after the backend has stopped.
  const fs::path backendRoot = root / "backend";
  fs::create_directories(backendRoot);
  DemoBackend backend(QUOTECHECK_BACKEND_BINARY, backendRoot, {"--market-closed"});
  NrpeDaemon nrpe(root / "nrpe", backend.port, backendRoot);
  NagiosConfig config(root / "nagios", nrpe.port);
  BackgroundChild nagios = startChild({NAGIOS4, config.path()});
  const std::string status = awaitFile(
      config.dir / "status.dat",
      [](const std::string& text) { return serviceStatus(text, "has_been_checked") == "1"; }, 90s);
  stopChild(nagios);
  ASSERT_EQ(serviceStatus(status, "has_been_checked"), "1") << status;
  EXPECT_EQ(serviceStatus(status, "current_state"), "2") << status;
  // Nagios keeps ";" out of its status file: each becomes ":".
  EXPECT_TRUE(std::regex_match(
      serviceStatus(status, "plugin_output"),
      std::regex(
          R"(QUOTECHECK CRITICAL - 0 XAUUSD ticks in 2(\.[0-9])? s \(critical below 1\): 0 feed )"
          R"(messages: tick file: .+)")))
      << status;
  EXPECT_TRUE(serviceStatus(status, "performance_data").starts_with("ticks=0;5:;1:;0; ")) << status;
}

TEST_F(MonitoringEngines, SystemdVerifiesTheTemplateUnits) {
  requireProgram(SYSTEMD_ANALYZE, "systemd");
  const fs::path units = root / "units";
  fs::create_directories(units);
  for (const char* name : {"quotecheck-metrics@.service", "quotecheck-metrics@.timer"})
    writeFile(
        units / name,
        substituted(
            fileText(kSource / "contrib/systemd" / name),
            name == std::string("quotecheck-metrics@.service")
                ? std::vector<std::pair<std::string,
                                        std::string>>{{"/usr/lib/nagios/plugins/check_quotecheck",
                                                       CHECK_QUOTECHECK_BINARY}}
                : std::vector<std::pair<std::string, std::string>>{}));
  // An instance of each template; the timer starts the service of its own name.
  ChildResult result = runChild({SYSTEMD_ANALYZE, "verify", "--man=no",
                                 (units / "quotecheck-metrics@primary.service").string(),
                                 (units / "quotecheck-metrics@primary.timer").string()},
                                root);
  EXPECT_EQ(result.exitStatus, 0) << result.outText;
  // A setting it cannot read is only a warning: none may show.
  for (auto& line : result.errLines) ADD_FAILURE() << line;
  const std::string service = fileText(units / "quotecheck-metrics@.service");
  // A text file that could not be written (status 3) fails the unit.
  EXPECT_NE(service.find("\nSuccessExitStatus=1 2\n"), std::string::npos) << service;
}

// The value of `key=` in a unit's text (its last setting).
std::string unitSetting(const std::string& unit, const std::string& key) {
  std::string value;
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(key + "=")) value = line.substr(key.size() + 1);
  return value;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// On a stock Debian 12 host the textfile collector's directory is root's
// alone: the unit's command, run as the unit's user, fails there (UNKNOWN)
// and succeeds in the state directory the unit has systemd make for it,
// which a real node_exporter, pointed there, then serves.
TEST_F(MonitoringEngines, TheTextfileUnitWritesAsItsUserWhereNodeExporterReads) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the command as the unit's user";
  requireProgram(SETPRIV, "util-linux");
  requireProgram(NODE_EXPORTER, "prometheus-node-exporter");
  const std::string unit = fileText(kSource / "contrib/systemd/quotecheck-metrics@.service");
  const std::string user = unitSetting(unit, "User");
  const passwd* account = ::getpwnam(user.c_str());
  ASSERT_NE(account, nullptr) << "no user " << user << ": apt-get install prometheus";
  const std::string stateDirectory = unitSetting(unit, "StateDirectory");
  ASSERT_EQ(stateDirectory, "quotecheck/textfile") << unit;
  ASSERT_EQ(unitSetting(unit, "StateDirectoryMode"), "0755") << unit;

  // /var/lib as systemd lays it out at the unit's start, under the test's
  // root: the state directory the user's, Debian's textfile directory root's.
  const fs::path varLib = root / "var/lib";
  const fs::path state = varLib / stateDirectory;
  const fs::path debian = varLib / "prometheus/node-exporter";
  fs::create_directories(state);
  fs::create_directories(debian);
  for (const fs::path& dir : {varLib, varLib / "quotecheck", varLib / "prometheus", root / "var"})
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(::chown(state.c_str(), account->pw_uid, account->pw_gid), 0);
  fs::permissions(state, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);

  DemoBackend backend(QUOTECHECK_BACKEND_BINARY, root / "backend", {});
  const std::string args = "-H 127.0.0.1 -p " + std::to_string(backend.port) + " -W 2";
  auto command = [&](const std::string& execStart) {
    std::vector<std::string> argv = {SETPRIV, "--reuid=" + user, "--regid=" + user, "--init-groups",
                                     "--"};
    for (const std::string& word : words(substituted(
             execStart, {{"/usr/lib/nagios/plugins/check_quotecheck", CHECK_QUOTECHECK_BINARY},
                         {"$QUOTECHECK_ARGS", args},
                         {"%i", "primary"},
                         {"/var/lib/", varLib.string() + "/"}})))
      argv.push_back(word);
    return runChild(argv, root);
  };

  // Written where Debian's node_exporter looks by default: refused.
  const std::string execStart = unitSetting(unit, "ExecStart");
  ChildResult refused = command(substituted(
      execStart, {{"/var/lib/quotecheck/textfile/", "/var/lib/prometheus/node-exporter/"}}));
  EXPECT_EQ(refused.exitStatus, 3) << refused.outText;
  EXPECT_FALSE(fs::exists(debian / "quotecheck-primary.prom"));

  // As shipped: a result the unit counts as success (0, 1 or 2), in its file.
  ChildResult run = command(execStart);
  EXPECT_TRUE(run.exitStatus >= 0 && run.exitStatus <= 2) << run.exitStatus << run.outText;
  const fs::path written = state / "quotecheck-primary.prom";
  ASSERT_TRUE(fs::exists(written)) << run.outText;

  // node_exporter, as its user too, told the directory as the unit's comment says.
  const std::string how = "--collector.textfile.directory=/var/lib/quotecheck/textfile";
  EXPECT_NE(unit.find(how), std::string::npos) << unit;
  const unsigned short port = closedPort();
  BackgroundChild exporter = startChild(
      {SETPRIV, "--reuid=" + user, "--regid=" + user, "--init-groups", "--", NODE_EXPORTER,
       "--web.listen-address=127.0.0.1:" + std::to_string(port), "--collector.disable-defaults",
       "--collector.textfile", "--collector.textfile.directory=" + state.string()});
  ASSERT_TRUE(awaitLine(exporter, "Listening on"));
  const auto scrape =
      backend::clients::exchange(port, backend::clients::request("GET", "/metrics"), 10s);
  stopChild(exporter);
  EXPECT_EQ(scrape.status, 200u);
  EXPECT_NE(scrape.body.find("quotecheck_success{backend="), std::string::npos) << scrape.body;
  EXPECT_NE(scrape.body.find("node_textfile_scrape_error 0"), std::string::npos) << scrape.body;
}

}  // namespace
}  // namespace quotecheck
