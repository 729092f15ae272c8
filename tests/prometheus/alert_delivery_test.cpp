// The shipped alert rules and Alertmanager routes proved by the real engines:
// one built quotecheck_exporter per failure mode, each over a demo backend of
// its own, all scraped every second by one real Prometheus that loads the
// shipped rules (only their `for:` shortened) and sends to a real
// Alertmanager running the shipped routes (only the receivers' address and
// the grouping waits changed), which posts to a webhook receiver in the test.
// Each failure mode, the feed's and the price's, must deliver its named alert
// naming its backend, with the runbook link under the configured base; the
// healthy feeds (the plain walk and the realistic day) nothing; and a
// recovery "resolved". All modes run at once. Everything on loopback, on
// ephemeral ports.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>

#include "demo_backend.hpp"
#include "support/backend_clients.hpp"
#include "support/child_process.hpp"
#include "support/demo_backend_child.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

const fs::path kSource = QUOTECHECK_SOURCE_DIR;

std::string fileText(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A daemon left running whose output is read to its end on a thread of its
// own, so that a full pipe never stalls it; its lines are kept for failures.
struct Daemon {
  BackgroundChild child;
  std::thread drain;
  std::mutex mutex;
  std::vector<std::string> lines;

  explicit Daemon(const std::vector<std::string>& argv) {
    child = startChild(argv);
    drain = std::thread([this] {
      for (std::string line; !(line = readLine(child, kUntilItsEnd)).empty();) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
      }
    });
  }
  // The first line matching `pattern`, its first group, within `limit`.
  std::string await(const std::string& pattern, std::chrono::seconds limit) {
    const std::regex re(pattern);
    for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
      {
        std::lock_guard lock(mutex);
        std::smatch match;
        for (const std::string& line : lines)
          if (std::regex_search(line, match, re)) return match[1];
      }
      std::this_thread::sleep_for(50ms);  // the poll's pace
    }
    return {};
  }
  std::string log() {
    std::lock_guard lock(mutex);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  // Ends it (a stopped one is woken first) and waits for it; its end ends
  // the drain.
  void stop() {
    if (child.pid < 0) return;
    ::kill(child.pid, SIGCONT);
    ::kill(child.pid, SIGTERM);
    awaitExit(child);
    if (drain.joinable()) drain.join();
    stopChild(child);
  }
  void kill() {
    ::kill(child.pid, SIGKILL);
    awaitExit(child);
    if (drain.joinable()) drain.join();
    stopChild(child);
  }
  ~Daemon() { stop(); }
};

// One delivery of one alert, as Alertmanager's webhook posted it.
struct Delivery {
  std::string alertname;
  std::string instance;
  std::string kind;    // the stamp and order alerts' label, else empty
  std::string status;  // "firing" or "resolved"
  std::string backend;
  std::string summary;
  std::string description;
  std::string runbookUrl;
  Clock::time_point received;
};

// Alertmanager's webhook receiver: a small Beast HTTP server, a thread per
// connection (Alertmanager keeps its connections open).
class WebhookReceiver {
 public:
  WebhookReceiver() : acceptor_(io_, {net::ip::make_address("127.0.0.1"), 0}) {
    port = acceptor_.local_endpoint().port();
    accepting_ = std::thread([this] { acceptAll(); });
  }
  ~WebhookReceiver() {
    stopping_ = true;
    // A connection of its own wakes the accept; the peers have gone by now.
    boost::system::error_code ec;
    tcp::socket wake(io_);
    wake.connect({net::ip::make_address("127.0.0.1"), port}, ec);
    accepting_.join();
    for (auto& [socket, thread] : connections_) {
      socket->shutdown(tcp::socket::shutdown_both, ec);
      thread.join();
    }
  }
  std::vector<Delivery> deliveries() {
    std::lock_guard lock(mutex_);
    return deliveries_;
  }
  unsigned short port = 0;

 private:
  void acceptAll() {
    while (!stopping_) {
      auto socket = std::make_shared<tcp::socket>(io_);
      boost::system::error_code ec;
      acceptor_.accept(*socket, ec);
      if (ec || stopping_) return;
      connections_.emplace_back(socket, std::thread([this, socket] { serve(*socket); }));
    }
  }
  void serve(tcp::socket& socket) {
    boost::beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> request;
      boost::system::error_code ec;
      http::read(socket, buffer, request, ec);
      if (ec) return;
      record(request.body());
      http::response<http::string_body> response(http::status::ok, request.version());
      response.keep_alive(request.keep_alive());
      response.prepare_payload();
      http::write(socket, response, ec);
      if (ec || !request.keep_alive()) return;
    }
  }
  void record(const std::string& body) {
    boost::system::error_code ec;
    boost::json::value message = boost::json::parse(body, ec);
    if (ec) return;
    const auto* alerts = message.at_pointer("/alerts").if_array();
    if (!alerts) return;
    auto text = [](const boost::json::value& alert, const char* pointer) {
      boost::system::error_code missing;
      const auto* value = alert.find_pointer(pointer, missing);
      return value && value->is_string() ? std::string(value->as_string()) : std::string();
    };
    std::lock_guard lock(mutex_);
    for (const auto& alert : *alerts)
      deliveries_.push_back({text(alert, "/labels/alertname"), text(alert, "/labels/instance"),
                             text(alert, "/labels/kind"), text(alert, "/status"),
                             text(alert, "/labels/backend"), text(alert, "/annotations/summary"),
                             text(alert, "/annotations/description"),
                             text(alert, "/annotations/runbook_url"), Clock::now()});
  }

  net::io_context io_;
  tcp::acceptor acceptor_;
  std::atomic<bool> stopping_ = false;
  std::thread accepting_;
  std::vector<std::pair<std::shared_ptr<tcp::socket>, std::thread>> connections_;
  std::mutex mutex_;
  std::vector<Delivery> deliveries_;
};

// The shipped rules with every `for:` set to `wait`; nothing else changes.
std::string rulesWithFor(const std::string& wait) {
  return std::regex_replace(fileText(kSource / "contrib/prometheus/quotecheck.rules.yml"),
                            std::regex(R"(\bfor: [0-9]+[smh]\b)"), "for: " + wait);
}

// The shipped routes posting to `receiverPort`, grouped within a second or two.
std::string routesFor(unsigned short receiverPort) {
  std::string text = fileText(kSource / "contrib/alertmanager/quotecheck.yml");
  text = std::regex_replace(text, std::regex(R"(http://127\.0\.0\.1:9095/)"),
                            "http://127.0.0.1:" + std::to_string(receiverPort) + "/");
  text = std::regex_replace(text, std::regex(R"(group_wait: \S+)"), "group_wait: 1s");
  text = std::regex_replace(text, std::regex(R"(group_interval: \S+)"), "group_interval: 2s");
  return text;
}

bool ready(unsigned short port) {
  return backend::clients::exchange(port, backend::clients::request("GET", "/-/ready")).status ==
         200;
}

// Where the runbook links of the delivered alerts must point: Prometheus's
// external label runbook_base, as an operator sets it.
const std::string kRunbookBase = "https://runbooks.example.test/quotecheck/README.md";

// Whether Prometheus's query API answers `selector` with a series now.
bool hasSeries(unsigned short port, const std::string& selector) {
  std::string target = "/api/v1/query?query=";
  for (unsigned char c : selector) {
    if (std::isalnum(c) || c == '_' || c == '.') {
      target += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      target += escaped;
    }
  }
  const auto reply = backend::clients::exchange(port, backend::clients::request("GET", target));
  boost::system::error_code ec;
  const boost::json::value answer = boost::json::parse(reply.body, ec);
  if (ec) return false;
  const auto* result = answer.find_pointer("/data/result", ec);
  return result && result->is_array() && !result->as_array().empty();
}

// The failure modes, each with the alert it must deliver (and its kind).
struct Mode {
  std::string name;
  std::vector<std::string> backendFlags;  // empty name: no backend at all
  std::string alert;                      // empty: a healthy feed, no alert
  std::string kind;
  // When the fault starts, from the backend's start; the price faults' own.
  std::chrono::seconds faultAfter{0};
  // Above 0: the demo backend in this process, its price scenario this many
  // times faster than the clock (the realistic day's events within the run).
  double timeScale = 0;
};

const std::vector<Mode> kModes = {
    {"healthy", {}, "", ""},
    {"market-closed", {"--market-closed"}, "QuotecheckNoQuotes", ""},
    {"no-xauusd", {"--no-xauusd"}, "QuotecheckNoQuotes", ""},
    {"flap", {"--flap", "2"}, "QuotecheckFeedFlapping", ""},
    {"millisecond-ticks",
     {"--millisecond-ticks"},
     "QuotecheckTickStampsImplausible",
     "milliseconds"},
    {"ticks-ahead", {"--ticks-ahead", "3600"}, "QuotecheckTickStampsImplausible", "ahead"},
    {"sigstop", {}, "QuotecheckFeedDown", ""},
    {"nothing-listening", {}, "QuotecheckFeedDown", ""},
    {"exporter-killed", {}, "QuotecheckExporterDown", ""},
    {"silent-feed-with-ticks",
     {"--silent-feed-with-ticks"},
     "QuotecheckQuotesNotReachingClients",
     ""},
    // The price faults: the feed flows, the prices are wrong.
    {"frozen", {"--frozen-after", "5"}, "QuotecheckPriceFrozen", "", 5s},
    {"spikes", {"--spike-every", "20"}, "QuotecheckPriceSpikes", ""},
    {"spread", {"--spread-times", "100"}, "QuotecheckSpreadBlowout", "", 60s},
    {"stamps-backwards", {"--stamps-backwards"}, "QuotecheckTicksOutOfOrder", "earlier_stamp"},
    // The realistic healthy day: on the clock (its quiet spell of 25 s from
    // 60 s, its pause of 6 s from 150 s), and four times faster (its whole
    // cycle within the run: the spread three times wider, the jump of 0.6%
    // that stays).
    {"realistic", {"--realistic"}, "", "", 0s, 1},
    {"realistic-fast", {"--realistic"}, "", "", 0s, 4},
};

// How long the run lasts at least: the realistic days' events, and any
// alert they might cause, delivered (the slowest rule's shortened `for:`, an
// evaluation and Alertmanager's wait, with room).
constexpr auto kRealisticCovered = 156s + 30s;

// Options of the exporter this test passes when the built one has them: a
// market that never closes, so that the run does not depend on the day.
std::vector<std::string> marketOptions() {
  ChildResult help = runChild(std::vector<std::string>{QUOTECHECK_EXPORTER_BINARY, "--help"},
                              fs::temp_directory_path());
  std::string text = help.outText;
  for (const std::string& line : help.errLines) text += line + "\n";
  if (text.find("--market-hours") == std::string::npos) return {};
  return {"--market-hours", "always"};
}

struct Watched {
  const Mode* mode;
  fs::path root;
  std::unique_ptr<DemoBackend> backend;
  std::optional<backend::DemoBackend> inProcess;  // a mode with a time scale
  std::unique_ptr<Daemon> exporter;
  Clock::time_point faultAt;  // when its fault started
  unsigned short backendPort = 0;
  unsigned short exporterPort = 0;
  std::string instance() const { return "127.0.0.1:" + std::to_string(exporterPort); }
};

std::unique_ptr<Daemon> startExporter(Watched& w, const std::string& listen,
                                      const std::vector<std::string>& market) {
  std::vector<std::string> argv = {QUOTECHECK_EXPORTER_BINARY,
                                   "-H",
                                   "127.0.0.1",
                                   "-p",
                                   std::to_string(w.backendPort),
                                   "--tick-root",
                                   w.root.string(),
                                   "--tick-file-interval",
                                   "1",
                                   "--web.listen-address",
                                   listen};
  argv.insert(argv.end(), market.begin(), market.end());
  auto exporter = std::make_unique<Daemon>(argv);
  const std::string port =
      exporter->await(R"(serving /metrics on 127\.0\.0\.1:([0-9]+))", std::chrono::seconds(30));
  EXPECT_NE(port, "") << w.mode->name << ":\n" << exporter->log();
  w.exporterPort = port.empty() ? 0 : static_cast<unsigned short>(std::stoi(port));
  return exporter;
}

const Delivery* deliveredOne(const std::vector<Delivery>& all, const Watched& w,
                             const std::string& status) {
  for (const Delivery& d : all)
    if (d.alertname == w.mode->alert && d.instance == w.instance() &&
        (w.mode->kind.empty() || d.kind == w.mode->kind) && d.status == status)
      return &d;
  return nullptr;
}

bool delivered(const std::vector<Delivery>& all, const Watched& w, const std::string& status) {
  return deliveredOne(all, w, status) != nullptr;
}

// The demo backend of a mode with a time scale, in this process.
backend::DemoBackend startScaledBackend(const Watched& w) {
  backend::DemoCommand command = backend::parseDemoCommand(
      std::vector<std::string_view>(w.mode->backendFlags.begin(), w.mode->backendFlags.end()));
  EXPECT_EQ(command.error, "") << w.mode->name;
  command.options.port = 0;
  command.options.root = w.root;
  command.options.rate = 20;  // as the backend program's tests run it
  command.options.timeScale = w.mode->timeScale;
  backend::DemoStart start = backend::startDemo(command.options);
  EXPECT_EQ(start.error.text, "") << w.mode->name;
  return start.backend;
}

TEST(AlertDelivery, EachFailureModeDeliversItsAlertAndTheHealthyFeedNothing) {
  for (const char* program : {PROMETHEUS, ALERTMANAGER})
    ASSERT_TRUE(std::string(program) != "" && fs::exists(program))
        << "missing: apt-get install prometheus prometheus-alertmanager (scripts/setup.sh --tests)";
  const fs::path root = freshDirectory("quotecheck-alert-delivery");
  const std::vector<std::string> market = marketOptions();
  const auto started = Clock::now();

  std::vector<Watched> watched;
  for (const Mode& mode : kModes) watched.push_back({&mode, root / mode.name, {}, {}, {}, {}});
  for (Watched& w : watched) {
    fs::create_directories(w.root);
    w.faultAt = Clock::now() + w.mode->faultAfter;
    if (w.mode->name == "nothing-listening") {
      w.backendPort = closedPort();
    } else if (w.mode->timeScale > 0) {
      w.inProcess = startScaledBackend(w);
      w.backendPort = w.inProcess->port;
    } else {
      w.backend =
          std::make_unique<DemoBackend>(QUOTECHECK_BACKEND_BINARY, w.root, w.mode->backendFlags);
      w.backendPort = w.backend->port;
    }
    w.exporter = startExporter(w, "127.0.0.1:0", market);
  }

  WebhookReceiver receiver;
  std::ofstream(root / "alertmanager.yml") << routesFor(receiver.port);
  const unsigned short alertmanagerPort = closedPort();
  Daemon alertmanager({ALERTMANAGER, "--config.file=" + (root / "alertmanager.yml").string(),
                       "--storage.path=" + (root / "alertmanager").string(),
                       "--web.listen-address=127.0.0.1:" + std::to_string(alertmanagerPort),
                       "--cluster.listen-address="});

  std::ofstream(root / "rules.yml") << rulesWithFor("10s");
  std::string targets;
  for (const Watched& w : watched) targets += (targets.empty() ? "'" : ", '") + w.instance() + "'";
  std::ofstream(root / "prometheus.yml")
      << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
      << "  external_labels:\n    runbook_base: " << kRunbookBase << "\n"
      << "rule_files:\n  - " << (root / "rules.yml").string() << "\n"
      << "alerting:\n  alertmanagers:\n    - static_configs:\n"
      << "        - targets: ['127.0.0.1:" << alertmanagerPort << "']\n"
      << "scrape_configs:\n  - job_name: quotecheck\n    static_configs:\n"
      << "      - targets: [" << targets << "]\n";
  const unsigned short prometheusPort = closedPort();
  Daemon prometheus({PROMETHEUS, "--config.file=" + (root / "prometheus.yml").string(),
                     "--storage.tsdb.path=" + (root / "prometheus").string(),
                     "--web.listen-address=127.0.0.1:" + std::to_string(prometheusPort)});

  // Both engines up within a minute, however loaded the machine.
  const auto upBy = Clock::now() + 60s;
  while (!(ready(prometheusPort) && ready(alertmanagerPort)) && Clock::now() < upBy)
    std::this_thread::sleep_for(100ms);  // the poll's pace
  ASSERT_TRUE(ready(prometheusPort)) << prometheus.log();
  ASSERT_TRUE(ready(alertmanagerPort)) << alertmanager.log();

  // The two failures that start from a healthy feed: a backend stopped, an
  // exporter killed.
  auto find = [&](const std::string& name) -> Watched& {
    for (Watched& w : watched)
      if (w.mode->name == name) return w;
    throw std::logic_error(name);
  };
  Watched& stopped = find("sigstop");
  Watched& killed = find("exporter-killed");
  // Woken again whatever happens, before anything is stopped.
  struct Resume {
    int pid;
    ~Resume() { ::kill(pid, SIGCONT); }
  } resume{stopped.backend->child.pid};
  ::kill(stopped.backend->child.pid, SIGSTOP);
  stopped.faultAt = Clock::now();
  // The exporter to be killed scraped once at least first (Prometheus takes
  // up its targets some seconds after its start), so its alert can name its
  // backend: the last one seen.
  const std::string seen = "quotecheck_backend_info{instance=\"" + killed.instance() + "\"}";
  const auto scrapedBy = Clock::now() + 60s;
  while (!hasSeries(prometheusPort, seen) && Clock::now() < scrapedBy)
    std::this_thread::sleep_for(200ms);  // the poll's pace
  ASSERT_TRUE(hasSeries(prometheusPort, seen)) << "never scraped: " << killed.instance();
  killed.exporter->kill();
  killed.faultAt = Clock::now();

  // Every alert delivered, then the two recoveries: the stopped backend goes
  // on, the killed exporter starts again on its port. Bounded widely: the
  // slowest alerts wait for 2 minutes of silence.
  bool resumed = false;
  bool restarted = false;
  const auto deadline = Clock::now() + 330s;
  auto allDone = [&](const std::vector<Delivery>& all) {
    for (const Watched& w : watched)
      if (!w.mode->alert.empty() && !delivered(all, w, "firing")) return false;
    return delivered(all, stopped, "resolved") && delivered(all, killed, "resolved") &&
           Clock::now() - started >= kRealisticCovered;
  };
  std::vector<Delivery> all;
  while (!allDone(all = receiver.deliveries()) && Clock::now() < deadline) {
    if (!resumed && delivered(all, stopped, "firing")) {
      ::kill(stopped.backend->child.pid, SIGCONT);
      resumed = true;
    }
    if (!restarted && delivered(all, killed, "firing")) {
      killed.exporter = startExporter(killed, killed.instance(), market);
      restarted = true;
    }
    std::this_thread::sleep_for(200ms);  // the poll's pace
  }
  std::cerr << "[alert delivery] " << all.size() << " deliveries in "
            << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count()
            << " s\n";

  std::string summary;
  for (const Delivery& d : all) {
    std::string mode = "?";
    for (const Watched& w : watched)
      if (w.instance() == d.instance) mode = w.mode->name;
    summary += mode + " " + d.alertname + (d.kind.empty() ? "" : "{" + d.kind + "}") + " " +
               d.status + "\n";
  }
  for (const Watched& w : watched) {
    if (w.mode->alert.empty()) {
      for (const Delivery& d : all)
        EXPECT_NE(d.instance, w.instance()) << w.mode->name << " delivered " << d.alertname;
      continue;
    }
    const Delivery* d = deliveredOne(all, w, "firing");
    EXPECT_TRUE(d) << w.mode->name << ": no " << w.mode->alert << " delivered; all deliveries:\n"
                   << summary << "its exporter:\n"
                   << (w.exporter ? w.exporter->log() : "");
    if (!d) continue;
    // Within 5 minutes of the fault's start, even with the shortened rules
    // the bound that matters is the README's, from the shipped ones; this
    // holds the path, and says how long each took here.
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(d->received - w.faultAt);
    std::cerr << "[alert delivery] " << w.mode->name << ": " << d->alertname << " after "
              << took.count() << " s\n";
    EXPECT_LE(took, 300s) << w.mode->name;
    // The page names the backend and links the runbook under the base.
    const std::string backend = "127.0.0.1:" + std::to_string(w.backendPort);
    EXPECT_EQ(d->backend, backend) << w.mode->name;
    EXPECT_NE(d->summary.find(backend), std::string::npos) << w.mode->name << ": " << d->summary;
    std::string anchor = w.mode->alert;
    std::transform(anchor.begin(), anchor.end(), anchor.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(d->runbookUrl, kRunbookBase + "#" + anchor) << w.mode->name;
  }
  // Where the feed went down, the description says how it last ended, in the
  // exporter's own words.
  for (const char* name : {"sigstop", "nothing-listening", "flap"}) {
    const Delivery* d = deliveredOne(all, find(name), "firing");
    if (!d) continue;  // its absence is a failure above
    EXPECT_NE(d->description.find("Its latest end: "), std::string::npos) << d->description;
  }
  if (::testing::Test::HasFailure()) {
    auto get = [](unsigned short port, const char* target) {
      return backend::clients::exchange(port, backend::clients::request("GET", target)).body;
    };
    ADD_FAILURE() << "Prometheus's alerts: " << get(prometheusPort, "/api/v1/alerts")
                  << "\nAlertmanager's: " << get(alertmanagerPort, "/api/v2/alerts")
                  << "\nPrometheus:\n"
                  << prometheus.log() << "Alertmanager:\n"
                  << alertmanager.log();
  }
  EXPECT_TRUE(delivered(all, stopped, "resolved")) << summary;
  EXPECT_TRUE(delivered(all, killed, "resolved")) << summary;

  // A backend still stopped would never see its SIGTERM.
  ::kill(stopped.backend->child.pid, SIGCONT);
  prometheus.stop();
  alertmanager.stop();
  for (Watched& w : watched) {
    if (w.exporter) w.exporter->stop();
    w.backend.reset();
    if (w.inProcess) backend::stopDemo(*w.inProcess);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace quotecheck
