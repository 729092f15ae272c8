// The built quotecheck_exporter against the built demo backend on ephemeral
// ports, scraped by a real Prometheus server whose query API the test reads.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <yaml.h>

#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include "exporter/scrape.hpp"
#include "quotecheck_version.hpp"
#include "support/child_process.hpp"
#include "support/process_cpu.hpp"
#include "support/test_backend.hpp"
#include "support/wall_clock.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace clients = backend::clients;

// A program left running whose first output line names its port.
struct Program {
  BackgroundChild child;
  unsigned short port = 0;

  Program(std::vector<std::string> argv, const std::string& portPattern) {
    child = startChild(argv);
    // Notes may come first (a backend not answering yet).
    std::smatch match;
    std::string line;
    for (int i = 0; i < 10 && port == 0; ++i) {
      line = readLine(child);
      if (std::regex_search(line, match, std::regex(portPattern)))
        port = static_cast<unsigned short>(std::stoi(match[1]));
    }
    EXPECT_NE(port, 0) << line;
  }
  ~Program() { stopChild(child); }
};

struct DemoBackend : Program {
  DemoBackend(const fs::path& root, std::vector<std::string> flags)
      : Program(withFlags({QUOTECHECK_BACKEND_BINARY, "--port", "0", "--root", root.string(),
                           "--rate", "20"},
                          flags),
                R"(127\.0\.0\.1:([0-9]+))") {}
  static std::vector<std::string> withFlags(std::vector<std::string> argv,
                                            const std::vector<std::string>& flags) {
    argv.insert(argv.end(), flags.begin(), flags.end());
    return argv;
  }
};

struct ExporterProgram : Program {
  ExporterProgram(unsigned short backendPort, const fs::path& root,
                  const std::vector<std::string>& flags = {})
      : Program(DemoBackend::withFlags(
                    {QUOTECHECK_EXPORTER_BINARY, "-H", "127.0.0.1", "-p",
                     std::to_string(backendPort), "--tick-root", root.string(),
                     "--tick-file-interval", "1", "--web.listen-address", "127.0.0.1:0"},
                    flags),
                R"(serving /metrics on 127\.0\.0\.1:([0-9]+))") {}

  // Reads the log until a line holds `text`, within a wide bound; every line
  // read is kept.
  testing::AssertionResult awaitLine(const std::string& text) {
    return quotecheck::awaitLine(child, text, &lines);
  }
  std::vector<std::string> lines;
};

const std::string kRfc3339Line =
    R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z quotecheck_exporter: .*)";

class ExporterBinary : public testing::Test {
 protected:
  void SetUp() override { root = freshDirectory("quotecheck-exporter-binary"); }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(ExporterBinary, ServesPromtoolCleanMetricsFromTheDemoBackend) {
  if (std::string(PROMTOOL).empty()) GTEST_SKIP() << "promtool not installed";
  DemoBackend backend(root, {});
  ExporterProgram exporter(backend.port, root);
  // A tick from the feed, then one in the file: the file is read every second.
  awaitSample(exporter.port, "quotecheck_xauusd_ticks_total", [](double v) { return v >= 1; });
  const std::string text =
      awaitSample(exporter.port, "quotecheck_tick_file_ticks", [](double v) { return v >= 1; });
  EXPECT_EQ(sampleValue(text, "quotecheck_feed_up"), 1);
  EXPECT_GE(sampleValue(text, "quotecheck_xauusd_ticks_total").value_or(0), 1);
  EXPECT_GT(sampleValue(text, "process_resident_memory_bytes").value_or(0), 0);
  EXPECT_GT(sampleValue(text, "process_open_fds").value_or(0), 0);
  EXPECT_GT(sampleValue(text, "process_start_time_seconds").value_or(0), 1.7e9);
  EXPECT_EQ(sampleValue(text, R"(quotecheck_build_info{program="quotecheck_exporter",version=")" +
                                  std::string(QUOTECHECK_VERSION) + "\"}"),
            1);
  const fs::path file = root / "scrape.txt";
  std::ofstream(file) << text;
  EXPECT_EQ(std::system((std::string(PROMTOOL) + " check metrics < " + file.string()).c_str()), 0)
      << text;
}

// Prometheus on a free loopback port with a storage directory of its own,
// scraping the exporter every second.
struct PrometheusServer {
  BackgroundChild child;
  unsigned short port = closedPort();
  std::thread drain;

  // `job` adds to the scrape job's settings (lines indented by four).
  PrometheusServer(const fs::path& dir, unsigned short exporterPort, const std::string& job = {}) {
    std::ofstream(dir / "prometheus.yml")
        << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
        << "scrape_configs:\n  - job_name: quotecheck\n"
        << job << "    static_configs:\n"
        << "      - targets: ['127.0.0.1:" << exporterPort << "']\n";
    child = startChild({PROMETHEUS, "--config.file=" + (dir / "prometheus.yml").string(),
                        "--storage.tsdb.path=" + (dir / "data").string(),
                        "--web.listen-address=127.0.0.1:" + std::to_string(port)});
    // Its log is read to the end, so that a full pipe never stalls it.
    drain = std::thread([this] {
      while (!readLine(child, kUntilItsEnd).empty()) {
      }
    });
  }
  ~PrometheusServer() {
    // Its end closes the pipe and so ends the drain; only then is the pipe
    // closed here, never under the drain's read.
    ::kill(child.pid, SIGTERM);
    awaitExit(child);
    drain.join();
    stopChild(child);
  }

  bool awaitReady(std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if (clients::exchange(port, clients::request("GET", "/-/ready")).status == 200) return true;
      std::this_thread::sleep_for(100ms);  // the poll's pace
    }
    return false;
  }

  // The value of an instant query's only sample, if it has one.
  std::optional<double> query(const std::string& expression) {
    std::string target = "/api/v1/query?query=";
    for (unsigned char c : expression) {
      if (std::isalnum(c) || c == '_') {
        target += static_cast<char>(c);
      } else {
        target +=
            formatText("%%%s", std::string{"0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15]});
      }
    }
    auto reply = clients::exchange(port, clients::request("GET", target));
    boost::system::error_code ec;
    boost::json::value answer = boost::json::parse(reply.body, ec);
    if (ec) return std::nullopt;
    const auto* result = answer.at_pointer("/data/result").if_array();
    if (!result || result->size() != 1) return std::nullopt;
    return std::stod(std::string((*result)[0].at_pointer("/value/1").as_string()));
  }

  // Queries until `ready` holds for the value, or the limit passes.
  std::optional<double> awaitQuery(const std::string& expression,
                                   const std::function<bool(double)>& ready,
                                   std::chrono::seconds limit = 60s) {
    const auto deadline = Clock::now() + limit;
    std::optional<double> value;
    while (Clock::now() < deadline) {
      value = query(expression);
      if (value && ready(*value)) return value;
      std::this_thread::sleep_for(200ms);  // the poll's pace
    }
    return value;
  }
};

TEST_F(ExporterBinary, PrometheusScrapesItAndSeesTheTickCounterGrow) {
  if (std::string(PROMETHEUS).empty()) GTEST_SKIP() << "prometheus not installed";
  DemoBackend backend(root, {});
  ExporterProgram exporter(backend.port, root);
  PrometheusServer prometheus(root, exporter.port);
  ASSERT_TRUE(prometheus.awaitReady(60s));
  auto up = prometheus.awaitQuery(R"(up{job="quotecheck"})", [](double v) { return v == 1; });
  EXPECT_EQ(up, 1);
  auto first = prometheus.awaitQuery(R"(quotecheck_xauusd_ticks_total{job="quotecheck"})",
                                     [](double v) { return v > 0; });
  ASSERT_TRUE(first);
  auto later = prometheus.awaitQuery(R"(quotecheck_xauusd_ticks_total{job="quotecheck"})",
                                     [&](double v) { return v > *first; });
  ASSERT_TRUE(later);
  EXPECT_GT(*later, *first);
  EXPECT_EQ(prometheus.query(R"(quotecheck_feed_up{job="quotecheck"})"), 1);
}

// The feed is opened again after each end, and the status keeps the latest
// session and the latest failure, no more (--history.limit 1).
TEST_F(ExporterBinary, AgainstAFlappingBackendTheFeedIsOpenedAgainAndAgain) {
  DemoBackend backend(root, {"--flap", "1"});
  ExporterProgram exporter(backend.port, root, {"--history.limit", "1"});
  const std::string opened = R"(quotecheck_feed_connection_attempts_total{outcome="opened"})";
  const std::string text = awaitSample(
      exporter.port, opened, [](double v) { return v >= 4; }, 60s);
  EXPECT_GE(sampleValue(text, opened).value_or(0), 4);
  const auto reply = clients::exchange(exporter.port, clients::request("GET", "/api/status"));
  const boost::json::value status = boost::json::parse(reply.body);
  std::size_t ended = 0;
  for (const auto& session : status.at("sessions").as_array())
    if (!session.at("end").is_null()) ++ended;
  EXPECT_GE(ended, 1u) << reply.body;
  EXPECT_LE(ended, 2u) << reply.body;
  EXPECT_GE(sampleValue(text, R"(quotecheck_feed_disconnects_total{reason="closed",code="1001"})")
                .value_or(0),
            1);
  EXPECT_GE(
      sampleValue(text, R"(quotecheck_feed_disconnects_total{reason="read_error"})").value_or(0),
      1);
}

struct HangCase {
  const char* name;
  std::vector<std::string> flags;  // the exporter's
  std::string reason;              // of the feed's end
  std::chrono::seconds limit;      // for quotecheck_feed_up to show 0
};

// A backend stopped with SIGSTOP keeps its connections open and answers
// nothing: the exporter's pings or its idle limit end the feed, and the feed
// comes back by itself once the backend runs again.
TEST_F(ExporterBinary, AStoppedBackendShowsAsDownAndTheFeedComesBack) {
  const HangCase cases[] = {
      {"defaults", {}, "ping_timeout", 60s},
      {"idle limit, no pings",
       {"--ping-interval", "0", "--read-idle-limit", "2"},
       "read_idle",
       30s},
  };
  for (const HangCase& c : cases) {
    DemoBackend backend(root, {});
    ExporterProgram exporter(backend.port, root, c.flags);
    awaitSample(exporter.port, "quotecheck_feed_up", [](double v) { return v == 1; });
    ASSERT_EQ(::kill(backend.child.pid, SIGSTOP), 0);
    const auto stopped = Clock::now();
    std::string text = awaitSample(
        exporter.port, "quotecheck_feed_up", [](double v) { return v == 0; }, c.limit);
    EXPECT_EQ(sampleValue(text, "quotecheck_feed_up"), 0) << c.name;
    EXPECT_LT(Clock::now() - stopped, c.limit) << c.name;
    const std::string ended = R"(quotecheck_feed_disconnects_total{reason=")" + c.reason + "\"}";
    text = awaitSample(exporter.port, ended, [](double v) { return v >= 1; });
    EXPECT_EQ(sampleValue(text, ended), 1) << c.name << "\n" << text;
    ::kill(backend.child.pid, SIGCONT);
    text = awaitSample(
        exporter.port, "quotecheck_feed_up", [](double v) { return v == 1; }, 60s);
    EXPECT_EQ(sampleValue(text, "quotecheck_feed_up"), 1) << c.name;
  }
}

// A feed that sends nothing (a closed market) but answers its pings stays up:
// each answer counts as heard, for the pong deadline and the idle limit
// alike. The pings go every second; the limits give the backend 3 s to
// answer, and the watch lasts past both.
TEST_F(ExporterBinary, AQuietFeedThatAnswersItsPingsStaysUp) {
  DemoBackend backend(root, {"--market-closed"});
  ExporterProgram exporter(
      backend.port, root,
      {"--ping-interval", "1", "--pong-timeout", "3", "--read-idle-limit", "5"});
  awaitSample(exporter.port, "quotecheck_feed_up", [](double v) { return v == 1; });
  const std::string opened = R"(quotecheck_feed_connection_attempts_total{outcome="opened"})";
  const std::string text = awaitSample(
      exporter.port, opened, [](double v) { return v > 1; }, 10s);
  EXPECT_EQ(sampleValue(text, opened), 1) << text;
  EXPECT_EQ(sampleValue(text, "quotecheck_feed_up"), 1);
  for (const char* reason : {"ping_timeout", "read_idle"})
    EXPECT_EQ(sampleValue(text, R"(quotecheck_feed_disconnects_total{reason=")" +
                                    std::string(reason) + "\"}"),
              0)
        << reason;
}

// What an operator reads: every line stamped, the feed's opening, its end and
// why, its recovery after failed attempts; SIGHUP changes nothing; the stop
// is the last line.
TEST_F(ExporterBinary, TheLogTellsTheFeedsStoryAndSighupIsNotFatal) {
  DemoBackend backend(root, {});
  ExporterProgram exporter(
      backend.port, root,
      {"--ping-interval", "1", "--pong-timeout", "1", "--read-idle-limit", "0"});
  ASSERT_TRUE(exporter.awaitLine("feed open at 127.0.0.1:"));
  ASSERT_EQ(::kill(backend.child.pid, SIGSTOP), 0);
  EXPECT_TRUE(exporter.awaitLine("feed ended: no answer to a ping within 1 s"));
  // A health check that finds the backend stopped fails at its own limit.
  const std::string failed =
      R"(quotecheck_feed_connection_attempts_total{outcome="health_failed"})";
  awaitSample(
      exporter.port, failed, [](double v) { return v >= 1; }, 60s);
  ::kill(backend.child.pid, SIGCONT);
  EXPECT_TRUE(exporter.awaitLine("feed recovered after"));
  std::string text =
      awaitSample(exporter.port, "quotecheck_feed_up", [](double v) { return v == 1; });
  EXPECT_EQ(sampleValue(text, "quotecheck_feed_retry_wait_seconds"), 0) << text;

  ASSERT_EQ(::kill(exporter.child.pid, SIGHUP), 0);
  EXPECT_TRUE(exporter.awaitLine("SIGHUP received"));
  text = awaitSample(exporter.port, "quotecheck_feed_up", [](double v) { return v == 1; });
  EXPECT_EQ(sampleValue(text, "quotecheck_feed_up"), 1);
  for (const std::string& line : exporter.lines)
    EXPECT_TRUE(std::regex_match(line, std::regex(kRfc3339Line))) << line;
  // The stop is the last word: nothing of the feed, nor of a next attempt.
  ASSERT_EQ(::kill(exporter.child.pid, SIGTERM), 0);
  EXPECT_TRUE(exporter.awaitLine("stopping on SIGTERM"));
  EXPECT_EQ(readLine(exporter.child), "") << "a line after the stop";
  EXPECT_EQ(stopChild(exporter.child), 0);
}

// A backend that takes the connection and never answers holds the health
// check until its 10 s limit; SIGTERM ends the program long before.
TEST_F(ExporterBinary, SigtermEndsTheProgramWhileAHealthCheckHangs) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  ExporterProgram exporter(silent.local_endpoint().port(), root);
  boost::asio::ip::tcp::socket held(io);
  ASSERT_TRUE(readableBefore(silent.native_handle(), Clock::now() + 60s))
      << "no health check connected within 60 s";
  silent.accept(held);  // the health check is under way
  const auto signalled = Clock::now();
  EXPECT_EQ(stopChild(exporter.child), 0);
  EXPECT_LT(Clock::now() - signalled, 5s);
}

// True once a connection to 127.0.0.1:`port` is in SYN-SENT: its SYN went
// out and nothing answered.
bool connectPending(unsigned short port) {
  char remote[32];
  std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
  std::ifstream table("/proc/net/tcp");
  std::string slot, local, rem, state;
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    if (fields >> slot >> local >> rem >> state && rem == remote && state == "02") return true;
  }
  return false;
}

// A listener whose queue is full drops every SYN, as a firewall dropping the
// backend's port does: the health check's connect hangs until its 10 s limit,
// and SIGTERM ends the program long before.
TEST_F(ExporterBinary, SigtermEndsTheProgramWhileAConnectHangs) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  // A backlog of 0 holds one connection never accepted; it fills the queue.
  const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const unsigned short port = ntohs(address.sin_port);

  ExporterProgram exporter(port, root);
  const auto waitUntil = Clock::now() + 60s;
  while (!connectPending(port) && Clock::now() < waitUntil) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(connectPending(port)) << "the exporter's connect never hung";
  const auto signalled = Clock::now();
  EXPECT_EQ(stopChild(exporter.child), 0);
  EXPECT_LT(Clock::now() - signalled, 5s);
  ::close(filler);
  ::close(listener);
}

struct CommandCase {
  std::vector<std::string> args;
  int exitStatus;
  std::string outStart;  // what standard output starts with
  std::string errHolds;  // a text some line of standard error holds
};

TEST(ExporterCommandLine, HelpVersionAndUsageErrors) {
  const CommandCase cases[] = {
      {{"--version"}, 0, "quotecheck_exporter " + std::string(QUOTECHECK_VERSION) + "\n", ""},
      {{"-h"}, 0, "quotecheck_exporter " + std::string(QUOTECHECK_VERSION) + "\nUsage: ", ""},
      {{"--bogus"}, 64, "", "unknown option '--bogus'"},
      {{"-p", "0"}, 64, "", "--port needs a port number from 1 to 65535"},
      {{"--web.listen-address", "example.org:80"}, 64, "", "must be an IP address or localhost"},
      {{"--web.listen-address", "127.0.0.1"}, 64, "", "needs a port"},
      {{"--tick-file-interval", "0"}, 64, "", "whole seconds from 1 to 86400"},
      {{"--market-hours", "/proc/self/status"},
       64,
       "",
       "--market-hours /proc/self/status: line 1: a line starts with zone, open, closed, holiday, "
       "halt or regular"},
      {{"--market-hours-show=0"}, 64, "", "--market-hours-show=N needs a count of changes"},
      {{"--market-hours-show"},
       0,
       "market hours: the default XAUUSD calendar (America/New_York)\n",
       ""},
      {{"--market-open-grace", "-5"}, 64, "", "--market-open-grace needs whole seconds from 0"},
      {{"--web.telemetry-path", "/"}, 64, "", "needs a path starting with / other than /"},
      {{"--web.telemetry-path", "metrics"}, 64, "", "needs a path starting with /"},
      {{"--web.telemetry-path", "/api/status"}, 64, "", "other than / and /api/status"},
      {{"--history.limit", "0"}, 64, "", "--history.limit needs a whole number from 1 to 10000"},
      {{"--history.limit", "10001"}, 64, "", "--history.limit needs a whole number from 1"},
      {{"--web.config.file", ""}, 64, "", "--web.config.file needs a file"},
      {{"--pong-timeout", "0"}, 64, "", "--pong-timeout needs whole seconds from 1 to 3600"},
      {{"--ping-interval", "x"}, 64, "", "--ping-interval needs whole seconds from 0 to 3600"},
      {{"--frozen-after", "0"}, 64, "", "--frozen-after needs whole seconds from 1 to 86400"},
      {{"--spread-ratio", "1.5"}, 64, "", "--spread-ratio needs a ratio from 2 to 10000"},
      {{"--spike-mads", "0"}, 64, "", "--spike-mads needs a number from 1 to 1000"},
      {{"--quote-window", "5"}, 64, "", "--quote-window needs whole ticks from 10 to 10000"},
  };
  for (const CommandCase& c : cases) {
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), QUOTECHECK_EXPORTER_BINARY);
    ChildResult result = runChild(argv, fs::temp_directory_path());
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.args[0];
    EXPECT_TRUE(result.outText.starts_with(c.outStart)) << c.args[0] << ": " << result.outText;
    std::string err;
    for (auto& line : result.errLines) err += line + "\n";
    EXPECT_NE(err.find(c.errHolds), std::string::npos) << c.args[0] << ": " << err;
  }
}

// -V names the OpenSSL and libyaml the program runs with, as they answer at
// run time: here the same shared libraries this test has loaded.
TEST(ExporterCommandLine, VersionNamesTheLibrariesItRunsWith) {
  const std::string expected = "quotecheck_exporter " + std::string(QUOTECHECK_VERSION) + "\n" +
                               OpenSSL_version(OPENSSL_VERSION) + "\nlibyaml " +
                               yaml_get_version_string() + "\n";
  for (const char* flag : {"-V", "--version"}) {
    ChildResult result = runChild(std::vector<std::string>{QUOTECHECK_EXPORTER_BINARY, flag},
                                  fs::temp_directory_path());
    EXPECT_EQ(result.exitStatus, 0) << flag;
    EXPECT_EQ(result.outText, expected) << flag;
  }
}

// The tests that move the wall clock with libfaketime; the monotonic clock,
// which times the feed's limits and waits, is left alone.
class ExporterBinaryAtWallClock : public ExporterBinary {
 protected:
  void SetUp() override {
    ExporterBinary::SetUp();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "libfaketime is preloaded ahead of the sanitizer's runtime, which it refuses";
#endif
    ASSERT_NE(std::string(LIBFAKETIME), "") << "libfaketime missing: apt-get install faketime";
  }
};

// The default XAUUSD calendar's gauges at chosen moments.
TEST_F(ExporterBinaryAtWallClock, TheMarketGaugesFollowTheWallClock) {
  DemoBackend backend(root, {"--market-closed"});
  const struct {
    const char* wallClock;  // UTC
    double open;
    double quotesExpected;
    double nextChange;
  } cases[] = {
      {"2026-01-17 12:00:00", 0, 0, 1768777200},  // Saturday: opens Sunday 23:00 UTC
      {"2026-01-14 15:00:00", 1, 1, 1768428000},  // Wednesday: closes 22:00 UTC
      // Sunday, within the grace; Monday is Martin Luther King Jr. Day, halted at 19:30 UTC
      {"2026-01-18 23:01:00", 1, 0, 1768851000},
      {"2027-03-26 15:00:00", 0, 0, 1806271200},  // Good Friday: opens Sunday 22:00 UTC
      {"2026-12-25 04:00:00", 0, 0, 1798412400},  // Christmas Eve, 23:00 in New York
  };
  for (const auto& c : cases) {
    Program exporter(DemoBackend::withFlags(
                         atWallClock(LIBFAKETIME, c.wallClock),
                         {QUOTECHECK_EXPORTER_BINARY, "-H", "127.0.0.1", "-p",
                          std::to_string(backend.port), "--web.listen-address", "127.0.0.1:0"}),
                     R"(serving /metrics on 127\.0\.0\.1:([0-9]+))");
    EXPECT_TRUE(readLine(exporter.child)
                    .ends_with(" quotecheck_exporter: market hours: the default XAUUSD calendar "
                               "(America/New_York), grace 300 s after an open"));
    // The feed, opened, shows the feed's timers run on the real clock.
    const std::string text =
        awaitSample(exporter.port, "quotecheck_feed_up", [](double v) { return v == 1; });
    EXPECT_EQ(sampleValue(text, "quotecheck_market_open"), c.open) << c.wallClock;
    EXPECT_EQ(sampleValue(text, "quotecheck_market_quotes_expected"), c.quotesExpected)
        << c.wallClock;
    EXPECT_EQ(sampleValue(text, "quotecheck_market_next_change_timestamp_seconds"), c.nextChange)
        << c.wallClock;
  }
}

// The log's lines from `child` until one holds `text`, for at most `bound`:
// a line that never comes fails as an assertion, not as a hang.
bool awaitLineWithin(BackgroundChild& child, const std::string& text, std::chrono::seconds bound,
                     std::vector<std::string>& lines) {
  return static_cast<bool>(awaitLine(child, text, &lines, bound));
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Each open and close of the market is logged as it comes, with its reason:
// started ten seconds (room for a slow start) before the close ahead of Good
// Friday, and before a Sunday open.
TEST_F(ExporterBinaryAtWallClock, EachOpenAndCloseIsLoggedWithItsReason) {
  const struct {
    const char* wallClock;  // UTC, ten seconds before the change
    const char* stamp;      // the change
    std::string line;
  } cases[] = {
      {"2027-03-25 20:59:50", "2027-03-25T21:00:00.",
       "Z quotecheck_exporter: market closed (Good Friday) until Sun 2027-03-28 18:00 EDT "
       "(22:00 UTC)"},
      {"2026-01-18 22:59:50", "2026-01-18T23:00:00.",
       "Z quotecheck_exporter: market open until Mon 2026-01-19 14:30 EST (19:30 UTC), then "
       "closed (Martin Luther King Jr. Day)"},
  };
  for (const auto& c : cases) {
    Program exporter(
        DemoBackend::withFlags(atWallClock(LIBFAKETIME, c.wallClock),
                               {QUOTECHECK_EXPORTER_BINARY, "-p", std::to_string(closedPort()),
                                "--web.listen-address", "127.0.0.1:0"}),
        R"(serving /metrics on 127\.0\.0\.1:([0-9]+))");
    std::vector<std::string> lines;
    EXPECT_TRUE(awaitLineWithin(exporter.child, c.line, 30s, lines)) << c.wallClock << ":\n"
                                                                     << joined(lines);
    // Logged at its second, stamped like every line.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(kRfc3339Line))) << lines.back();
    EXPECT_TRUE(lines.back().starts_with(c.stamp)) << lines.back();
  }
}

// The status page's parts as the browser built them: the text of each
// section, its tags left out.
std::string sectionText(const std::string& dom, const std::string& id) {
  const auto start = dom.find("<section id=\"" + id + "\"");
  if (start == std::string::npos) return {};
  const std::string section = dom.substr(start, dom.find("</section>", start) - start);
  return std::regex_replace(std::regex_replace(section, std::regex("<[^>]*>"), " "),
                            std::regex("\\s+"), " ");
}

struct BrowserVisit {
  std::string dom;  // the document after the load, as --dump-dom gives it
  // Every request the page itself made (one it started, or for one of its
  // parts), as "URL from INITIATOR"; and how often the page was fetched.
  std::vector<std::string> pageRequests;
  int pageLoads = 0;
};

// Debian's Chromium, headless, opens `url` as a person would and gives the
// DOM it built; its net log tells every request made. Names that are not
// 127.0.0.1 resolve to nothing, so a request that would leave the machine
// fails, and is still logged.
BrowserVisit visitInChromium(const std::string& url, const fs::path& dir) {
  const fs::path profile = dir / "chromium-profile";
  const fs::path netLog = dir / "chromium-net-log.json";
  fs::remove_all(profile);
  fs::create_directories(profile);
  ChildResult run =
      runChild({CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + profile.string(),
                "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                "--log-net-log=" + netLog.string(), "--dump-dom", url},
               dir);
  EXPECT_EQ(run.exitStatus, 0) << joined(run.errLines);
  BrowserVisit visit;
  visit.dom = run.outText;
  std::ifstream file(netLog);
  std::stringstream text;
  text << file.rdbuf();
  boost::system::error_code ec;
  const boost::json::value log = boost::json::parse(text.str(), ec);
  EXPECT_FALSE(ec) << "the net log does not parse: " << ec.message();
  if (ec) return visit;
  const auto startJob = log.at_pointer("/constants/logEventTypes/URL_REQUEST_START_JOB");
  const std::string origin = url.substr(0, url.find('/', url.find("//") + 2));
  for (const auto& event : log.at("events").as_array()) {
    if (event.at("type") != startJob) continue;
    const auto* params = event.as_object().if_contains("params");
    if (!params) continue;
    const auto* target = params->as_object().if_contains("url");
    const auto* initiator = params->as_object().if_contains("initiator");
    const std::string requested = target ? std::string(target->as_string()) : "";
    const std::string from = initiator ? std::string(initiator->as_string()) : "";
    if (requested == url) ++visit.pageLoads;
    if (from == origin || (requested.starts_with(origin) && requested != url))
      visit.pageRequests.push_back(requested + " from " + from);
  }
  return visit;
}

// The status page as a person sees it, in a real browser, of a built exporter
// watching the built demo backend: its feed open, the latest tick, the chart,
// a session the backend closed with its code and reason, the market on Good
// Friday 2027 with its reason, the tick file; and the browser fetched nothing
// but the page. Both programs' clocks start at 15:00 in New York that day.
// The first backend closes each feed after 2 s; once one is closed, a second
// one on the same port keeps the feed open for the browser's visit.
TEST_F(ExporterBinaryAtWallClock, ChromiumShowsTheStatusPageAndFetchesNothingElse) {
  const std::string goodFriday = "2027-03-26 19:00:00";
  auto closing = std::make_unique<Program>(
      DemoBackend::withFlags(atWallClock(LIBFAKETIME, goodFriday),
                             {QUOTECHECK_BACKEND_BINARY, "--port", "0", "--root", root.string(),
                              "--rate", "20", "--close-after", "2"}),
      R"(127\.0\.0\.1:([0-9]+))");
  const unsigned short backendPort = closing->port;
  Program exporter(
      DemoBackend::withFlags(atWallClock(LIBFAKETIME, goodFriday),
                             {QUOTECHECK_EXPORTER_BINARY, "-H", "127.0.0.1", "-p",
                              std::to_string(backendPort), "--tick-root", root.string(),
                              "--tick-file-interval", "1", "--web.listen-address", "127.0.0.1:0"}),
      R"(serving /metrics on 127\.0\.0\.1:([0-9]+))");
  ASSERT_TRUE(
      awaitLine(exporter.child, "feed ended: the backend closed the feed with status 1001"));
  closing.reset();
  Program steady(
      DemoBackend::withFlags(atWallClock(LIBFAKETIME, goodFriday),
                             {QUOTECHECK_BACKEND_BINARY, "--port", std::to_string(backendPort),
                              "--root", root.string(), "--rate", "20"}),
      R"(127\.0\.0\.1:([0-9]+))");
  // The feed open again, with a tick, and the tick file read.
  ASSERT_TRUE(awaitLine(exporter.child, "feed open at", nullptr, 120s));
  awaitScrape(exporter.port, [](const std::string& text) {
    return sampleValue(text, "quotecheck_feed_up") == 1 &&
           sampleValue(text, "quotecheck_xauusd_ticks_total").value_or(0) > 0 &&
           sampleValue(text, "quotecheck_tick_file_ticks").value_or(0) > 0;
  });

  const std::string url = "http://127.0.0.1:" + std::to_string(exporter.port) + "/";
  const BrowserVisit visit = visitInChromium(url, root);
  EXPECT_EQ(visit.pageLoads, 1);
  EXPECT_EQ(joined(visit.pageRequests), "") << "the page fetched more than itself";
  const std::string& dom = visit.dom;
  EXPECT_NE(dom.find("<title>open - quotecheck_exporter, backend 127.0.0.1:" +
                     std::to_string(backendPort) + "</title>"),
            std::string::npos)
      << dom;
  const std::string feed = sectionText(dom, "feed");
  EXPECT_TRUE(
      std::regex_search(feed, std::regex(" open open since 2027-03-26 19:0[0-9]:[0-9]{2} UTC ")))
      << feed;
  const std::string tick = sectionText(dom, "tick");
  std::smatch prices;
  EXPECT_TRUE(std::regex_search(
      tick, prices,
      std::regex(" Bid ([0-9]{4}\\.[0-9]+) Ask ([0-9]{4}\\.[0-9]+) Spread [0-9.]+ "
                 "LP [A-Za-z0-9]+ Age [0-9.]+ s ")))
      << tick;
  if (!prices.empty()) {
    EXPECT_LT(std::stod(prices[1]), std::stod(prices[2])) << tick;
  }
  const std::string chart = dom.substr(dom.find("<section id=\"chart\""));
  EXPECT_NE(chart.find("<svg"), std::string::npos);
  EXPECT_NE(chart.find("role=\"img\""), std::string::npos);
  EXPECT_NE(chart.find("fill=\"#0969da\""), std::string::npos) << "no minute with ticks drawn";
  const std::string market = sectionText(dom, "market");
  EXPECT_NE(market.find(" closed market closed (Good Friday) until Sun 2027-03-28 18:00 EDT "
                        "(22:00 UTC) "),
            std::string::npos)
      << market;
  EXPECT_NE(sectionText(dom, "tickfile").find(" readable "), std::string::npos)
      << sectionText(dom, "tickfile");
  const std::string sessions = sectionText(dom, "sessions");
  EXPECT_NE(sessions.find(" open now "), std::string::npos) << sessions;
  EXPECT_TRUE(std::regex_search(
      sessions,
      std::regex(
          " 2027-03-26 19:0[0-9]:[0-9]{2} UTC 2\\.[0-9] s the backend closed the feed 1001 the "
          "backend closed the feed with status 1001 \\(feed closed\\) ")))
      << sessions;
  // The quote judge's findings on the demo's sound prices: the thresholds
  // given, nothing crossed or non-positive.
  const std::string quality = sectionText(dom, "quality");
  EXPECT_TRUE(std::regex_search(
      quality,
      std::regex(" Quote quality [a-z ,]+ Price unchanged [0-9.]+ s \\(frozen from 40\\.0 s\\) "
                 "Spread ratio ([0-9.]+ \\(blowout from 50\\)|no reference spread yet) Outliers "
                 "[0-9]+ Level shifts [0-9]+ Jump pending (yes|no) Stamped earlier [0-9]+ "
                 "Duplicates [0-9]+ Crossed 0 Non-positive 0 ")))
      << quality;
}

// Without America/New_York in the zone database the default calendar follows
// the US rule and says so once; a file naming a zone the host lacks still
// ends the start, and one in UTC needs no database.
TEST_F(ExporterBinary, WithoutTheZoneTheDefaultFollowsTheUsRule) {
  const fs::path noZones = root / "zoneinfo";
  fs::create_directories(noZones);
  const std::string notFound = "market hours: time zone America/New_York not found: no " +
                               (noZones / "America/New_York").string() +
                               " (install tzdata, or set TZDIR)";
  const fs::path newYork = root / "new-york.hours";
  std::ofstream(newYork) << "zone America/New_York\nopen Sun 18:00 Fri 17:00\n";
  const fs::path utcHours = root / "utc-hours";
  std::ofstream(utcHours) << "zone UTC\nopen Sun 22:00 Fri 21:00\n";
  ChildResult missing =
      runChild({"/usr/bin/env", "TZDIR=" + noZones.string(), QUOTECHECK_EXPORTER_BINARY, "-p", "1",
                "--web.listen-address", "127.0.0.1:0", "--market-hours", newYork.string()},
               root);
  EXPECT_EQ(missing.exitStatus, 1);
  ASSERT_EQ(missing.errLines.size(), 1u);
  EXPECT_TRUE(missing.errLines[0].ends_with(" quotecheck_exporter: " + notFound))
      << missing.errLines[0];
  DemoBackend backend(root, {});
  ::setenv("TZDIR", noZones.c_str(), 1);
  Program fallback({QUOTECHECK_EXPORTER_BINARY, "-H", "127.0.0.1", "-p",
                    std::to_string(backend.port), "--web.listen-address", "127.0.0.1:0"},
                   R"(serving /metrics on 127\.0\.0\.1:([0-9]+))");
  Program utc({QUOTECHECK_EXPORTER_BINARY, "-H", "127.0.0.1", "-p", std::to_string(backend.port),
               "--web.listen-address", "127.0.0.1:0", "--market-hours", utcHours.string()},
              R"(serving /metrics on 127\.0\.0\.1:([0-9]+))");
  ::unsetenv("TZDIR");
  const std::string fallbackText = scrapeText(fallback.port);
  EXPECT_TRUE(sampleValue(fallbackText, "quotecheck_market_open")) << fallbackText;
  // The whole log, to its last line: the note comes once.
  ::kill(fallback.child.pid, SIGTERM);
  std::vector<std::string> lines;
  EXPECT_TRUE(awaitLineWithin(fallback.child, "stopping on SIGTERM", 30s, lines)) << joined(lines);
  const std::string note =
      notFound + "; the default calendar follows the US rule EST5EDT,M3.2.0,M11.1.0 instead";
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.ends_with(note); }),
            1)
      << joined(lines);
  EXPECT_TRUE(awaitLineWithin(
      utc.child, "market hours: " + utcHours.string() + " (UTC), grace 300 s after an open", 30s,
      lines))
      << joined(lines);
  const std::string text = scrapeText(utc.port);
  EXPECT_TRUE(sampleValue(text, "quotecheck_market_open")) << text;
}

TEST(ExporterCommandLine, ATakenListenAddressEndsTheStart) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string address = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
  ChildResult result =
      runChild({QUOTECHECK_EXPORTER_BINARY, "--web.listen-address", address, "-p", "1"},
               fs::temp_directory_path());
  EXPECT_EQ(result.exitStatus, 1);
  ASSERT_FALSE(result.errLines.empty());
  EXPECT_NE(result.errLines[0].find("cannot listen on " + address), std::string::npos)
      << result.errLines[0];
}

// A test PKI made with the openssl command: a CA, a server certificate for
// 127.0.0.1, a client certificate, and a stranger's client certificate from
// a CA of its own.
void makeCertificate(const fs::path& dir, const std::string& name, const std::string& issuer,
                     const std::string& subjectAltName) {
  auto run = [&](std::vector<std::string> argv) {
    ChildResult result = runChild(argv, dir);
    ASSERT_EQ(result.exitStatus, 0) << argv[1] << " " << name;
  };
  const std::vector<std::string> key = {
      "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", name + ".key"};
  if (issuer.empty()) {  // a CA: self-signed
    std::vector<std::string> argv = {OPENSSL_PROGRAM, "req", "-x509"};
    argv.insert(argv.end(), key.begin(), key.end());
    argv.insert(argv.end(), {"-out", name + ".crt", "-days", "2", "-subj", "/CN=" + name});
    return run(argv);
  }
  std::vector<std::string> argv = {OPENSSL_PROGRAM, "req"};
  argv.insert(argv.end(), key.begin(), key.end());
  argv.insert(argv.end(), {"-out", name + ".csr", "-subj", "/CN=" + name});
  run(argv);
  std::ofstream(dir / (name + ".ext")) << subjectAltName << "\n";
  run({OPENSSL_PROGRAM, "x509", "-req", "-in", name + ".csr", "-CA", issuer + ".crt", "-CAkey",
       issuer + ".key", "-CAcreateserial", "-out", name + ".crt", "-days", "2", "-extfile",
       name + ".ext"});
}

std::string bcryptHash(const std::string& password) {
  const char* salt = crypt_gensalt("$2b$", 4, nullptr, 0);  // a test's cost
  return crypt(password.c_str(), salt);
}

struct TlsReply {
  std::string text;      // all that came back
  unsigned status = 0;   // 0: no HTTP answer
  std::string serverCn;  // the server certificate's common name
};

// One HTTPS request over a connection of its own, verified against `ca`;
// a client certificate when `clientName` is given.
TlsReply tlsExchange(unsigned short port, const fs::path& dir, const std::string& request,
                     const std::string& clientName = {}, const std::string& ca = "ca") {
  namespace ssl = boost::asio::ssl;
  boost::asio::io_context io;
  ssl::context context(ssl::context::tls_client);
  context.load_verify_file((dir / (ca + ".crt")).string());
  context.set_verify_mode(ssl::verify_peer);
  if (!clientName.empty()) {
    context.use_certificate_chain_file((dir / (clientName + ".crt")).string());
    context.use_private_key_file((dir / (clientName + ".key")).string(), ssl::context::pem);
  }
  ssl::stream<boost::asio::ip::tcp::socket> stream(io, context);
  TlsReply reply;
  boost::system::error_code ec;
  stream.lowest_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  if (ec) return reply;
  timeval limit{10, 0};
  ::setsockopt(stream.lowest_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit,
               sizeof limit);
  stream.handshake(ssl::stream_base::client, ec);
  if (ec) return reply;
  if (X509* cert = SSL_get1_peer_certificate(stream.native_handle())) {
    char cn[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn);
    reply.serverCn = cn;
    X509_free(cert);
  }
  boost::asio::write(stream, boost::asio::buffer(request), ec);
  boost::asio::read(stream, boost::asio::dynamic_buffer(reply.text), ec);
  if (reply.text.starts_with("HTTP/1.1 ")) reply.status = std::stoi(reply.text.substr(9, 3));
  return reply;
}

std::string getRequest(const std::string& target, const std::string& authorization = {}) {
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
  return request + "Connection: close\r\n\r\n";
}

class ExporterWebConfig : public ExporterBinary {
 protected:
  void SetUp() override {
    ExporterBinary::SetUp();
    makeCertificate(root, "ca", "", "");
    makeCertificate(root, "server", "ca", "subjectAltName=IP:127.0.0.1");
    makeCertificate(root, "client", "ca", "extendedKeyUsage=clientAuth");
    makeCertificate(root, "stranger-ca", "", "");
    makeCertificate(root, "stranger", "stranger-ca", "extendedKeyUsage=clientAuth");
  }
  fs::path writeWebConfig(const std::string& text) {
    const fs::path file = root / "web.yml";
    std::ofstream(root / "web.yml.new") << text;
    fs::rename(root / "web.yml.new", file);  // whole, as an operator's tool would
    return file;
  }
  static constexpr const char* kTls =
      "tls_server_config:\n  cert_file: server.crt\n"
      "  key_file: server.key\n";
};

TEST_F(ExporterWebConfig, PrometheusScrapesOverTlsWithBasicAuth) {
  if (std::string(PROMETHEUS).empty()) GTEST_SKIP() << "prometheus not installed";
  const std::string hash = bcryptHash("s3cret");
  const fs::path config =
      writeWebConfig(std::string(kTls) + "basic_auth_users:\n  alice: " + hash + "\n");
  DemoBackend backend(root, {});
  ExporterProgram exporter(backend.port, root, {"--web.config.file", config.string()});
  PrometheusServer prometheus(
      root, exporter.port,
      "    scheme: https\n    tls_config:\n      ca_file: " + (root / "ca.crt").string() +
          "\n    basic_auth:\n      username: alice\n"
          "      password: s3cret\n");
  ASSERT_TRUE(prometheus.awaitReady(60s));
  EXPECT_EQ(prometheus.awaitQuery(R"(up{job="quotecheck"})", [](double v) { return v == 1; }), 1);
  EXPECT_TRUE(prometheus.awaitQuery(R"(quotecheck_feed_up{job="quotecheck"})",
                                    [](double v) { return v == 1; }));

  struct AuthCase {
    std::string name;
    std::string authorization;
    unsigned status;
  };
  const AuthCase cases[] = {
      {"no credentials", "", 401},
      {"wrong password", "Basic YWxpY2U6d3Jvbmc=", 401},  // alice:wrong
      {"unknown user", "Basic Ym9iOnMzY3JldA==", 401},    // bob:s3cret
      {"not basic", "Bearer YWxpY2U6czNjcmV0", 401},
      {"alice", "Basic YWxpY2U6czNjcmV0", 200},  // alice:s3cret
  };
  for (const AuthCase& c : cases) {
    TlsReply reply = tlsExchange(exporter.port, root, getRequest("/metrics", c.authorization));
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.text.find("# TYPE") != std::string::npos, c.status == 200) << c.name;
    if (c.status == 401) {
      EXPECT_NE(reply.text.find("\r\nWWW-Authenticate: Basic\r\n"), std::string::npos) << c.name;
    }
  }
  // Plain HTTP to the TLS port: no metrics, whatever comes back.
  auto plain = clients::exchange(exporter.port, clients::request("GET", "/metrics"));
  EXPECT_TRUE(plain.ec);
  EXPECT_EQ(plain.body.find("# TYPE"), std::string::npos);
}

// The status page and its JSON are served by the same server as the
// metrics, behind the same TLS and basic auth; neither shows a secret, and
// the refused logins are told in the log once, the rest counted.
TEST_F(ExporterWebConfig, TheStatusIsBehindTheSameTlsAndBasicAuthAsTheMetrics) {
  const std::string hash = bcryptHash("s3cret");
  const fs::path config =
      writeWebConfig(std::string(kTls) + "basic_auth_users:\n  alice: " + hash + "\n");
  ExporterProgram exporter(closedPort(), root, {"--web.config.file", config.string()});
  const struct {
    std::string target;
    std::string content;  // what the answer holds when let through
  } pages[] = {{"/", "<!DOCTYPE html>"},
               {"/api/status", R"("program":"quotecheck_exporter")"},
               {"/metrics", "# TYPE quotecheck_feed_up gauge"}};
  const struct {
    const char* who;
    std::string authorization;
    unsigned status;
  } clients[] = {{"no credentials", "", 401},
                 {"wrong password", "Basic YWxpY2U6d3Jvbmc=", 401},  // alice:wrong
                 {"alice", "Basic YWxpY2U6czNjcmV0", 200}};          // alice:s3cret
  for (const auto& page : pages) {
    for (const auto& client : clients) {
      const TlsReply reply =
          tlsExchange(exporter.port, root, getRequest(page.target, client.authorization));
      EXPECT_EQ(reply.status, client.status) << page.target << ", " << client.who;
      EXPECT_EQ(reply.text.find(page.content) != std::string::npos, client.status == 200)
          << page.target << ", " << client.who << "\n"
          << reply.text;
      for (const std::string& secret : {std::string("s3cret"), hash, hash.substr(7, 20),
                                        config.string(), std::string("tulipfox")})
        EXPECT_EQ(reply.text.find(secret), std::string::npos) << page.target << ": " << secret;
    }
    auto plain = clients::exchange(exporter.port, clients::request("GET", page.target));
    EXPECT_EQ(plain.body.find(page.content), std::string::npos) << page.target;
  }
  // Three wrong passwords: the first told, the others counted for a line a
  // minute later, after this test.
  ::kill(exporter.child.pid, SIGTERM);
  ASSERT_TRUE(exporter.awaitLine("stopping on SIGTERM"));
  std::vector<std::string> refused;
  for (const std::string& line : exporter.lines)
    if (line.find("web login refused") != std::string::npos) refused.push_back(line);
  ASSERT_EQ(refused.size(), 1u) << joined(exporter.lines);
  EXPECT_TRUE(
      refused[0].ends_with(" quotecheck_exporter: web login refused from 127.0.0.1 (wrong "
                           "user or password); more within 60 s are counted in one line"))
      << refused[0];
}

TEST_F(ExporterWebConfig, MutualTlsTakesOnlyCertificatesFromTheClientCa) {
  const fs::path config = writeWebConfig(std::string(kTls) +
                                         "  client_auth_type: RequireAndVerifyClientCert\n"
                                         "  client_ca_file: ca.crt\n");
  ExporterProgram exporter(closedPort(), root, {"--web.config.file", config.string()});
  struct CertCase {
    std::string client;
    unsigned status;
  };
  const CertCase cases[] = {{"client", 200}, {"", 0}, {"stranger", 0}};
  for (const CertCase& c : cases) {
    TlsReply reply = tlsExchange(exporter.port, root, getRequest("/metrics"), c.client);
    EXPECT_EQ(reply.status, c.status) << "client certificate '" << c.client << "'";
    EXPECT_EQ(reply.text.find("# TYPE") != std::string::npos, c.status == 200) << c.client;
  }
  if (std::string(PROMETHEUS).empty()) return;
  PrometheusServer prometheus(
      root, exporter.port,
      "    scheme: https\n    tls_config:\n      ca_file: " + (root / "ca.crt").string() +
          "\n      cert_file: " + (root / "client.crt").string() +
          "\n      key_file: " + (root / "client.key").string() + "\n");
  ASSERT_TRUE(prometheus.awaitReady(60s));
  EXPECT_EQ(prometheus.awaitQuery(R"(up{job="quotecheck"})", [](double v) { return v == 1; }), 1);
}

TEST_F(ExporterWebConfig, ARenewedCertificateAndNewUsersAreTakenWithoutARestart) {
  makeCertificate(root, "renewed", "ca", "subjectAltName=IP:127.0.0.1");
  const fs::path config = writeWebConfig(kTls);
  ExporterProgram exporter(closedPort(), root, {"--web.config.file", config.string()});
  EXPECT_EQ(tlsExchange(exporter.port, root, getRequest("/metrics")).serverCn, "server");
  // The certificate renewed in place, as certbot and its kind do it.
  fs::copy_file(root / "renewed.key", root / "server.key.new");
  fs::rename(root / "server.key.new", root / "server.key");
  fs::copy_file(root / "renewed.crt", root / "server.crt.new");
  fs::rename(root / "server.crt.new", root / "server.crt");
  TlsReply renewed = tlsExchange(exporter.port, root, getRequest("/metrics"));
  EXPECT_EQ(renewed.serverCn, "renewed");
  EXPECT_EQ(renewed.status, 200u);
  // Users added to the file: a request without credentials is refused now.
  writeWebConfig(std::string(kTls) + "basic_auth_users:\n  carol: " + bcryptHash("pw") + "\n");
  EXPECT_EQ(tlsExchange(exporter.port, root, getRequest("/metrics")).status, 401u);
  EXPECT_EQ(tlsExchange(exporter.port, root, getRequest("/metrics", "Basic Y2Fyb2w6cHc=")).status,
            200u);  // carol:pw
  // A file that no longer loads refuses every request until it is mended.
  writeWebConfig(std::string(kTls) + "basic_auth_users: [\n");
  EXPECT_EQ(tlsExchange(exporter.port, root, getRequest("/metrics", "Basic Y2Fyb2w6cHc=")).status,
            0u);
  writeWebConfig(kTls);
  EXPECT_EQ(tlsExchange(exporter.port, root, getRequest("/metrics")).status, 200u);
}

TEST_F(ExporterWebConfig, ABadWebConfigIsRefusedAtStartWithTheFileKeyAndReason) {
  const std::string hash = bcryptHash("s3cret");
  struct StartCase {
    std::string config;
    std::string errHolds;
  };
  const StartCase cases[] = {
      {std::string(kTls) + "  client_auth: RequireAndVerifyClientCert\n",
       "web.yml: tls_server_config.client_auth: unknown key"},
      {"tls_server_config:\n  cert_file: server.crt\n  key_file: missing.key\n",
       "web.yml: tls_server_config.key_file: " + (root / "missing.key").string() + ": "},
      {"tls_server_config:\n  cert_file: server.crt\n  key_file: client.key\n",
       "web.yml: tls_server_config.key_file: " + (root / "client.key").string() +
           ": key values mismatch"},
      {"basic_auth_users:\n  alice: " + hash.substr(0, 59) + "\n",
       "web.yml: basic_auth_users.alice: is not a bcrypt hash"},
  };
  for (const StartCase& c : cases) {
    const fs::path config = writeWebConfig(c.config);
    ChildResult result = runChild({QUOTECHECK_EXPORTER_BINARY, "-p", "1", "--web.listen-address",
                                   "127.0.0.1:0", "--web.config.file", config.string()},
                                  root);
    std::string err;
    for (auto& line : result.errLines) err += line + "\n";
    EXPECT_EQ(result.exitStatus, 1) << c.config;
    EXPECT_NE(err.find("web config refused: " + config.string() + ": "), std::string::npos) << err;
    EXPECT_NE(err.find(c.errHolds), std::string::npos) << err;
    EXPECT_EQ(err.find(hash.substr(7, 20)), std::string::npos) << "a hash shown";
  }
}

TEST_F(ExporterBinary, UnderALowDescriptorLimitTwoHundredIdleConnectionsLeaveScrapesAnswered) {
  // The exporter under `ulimit -n 30`, through prlimit.
  Program exporter({PRLIMIT, "--nofile=30:30", QUOTECHECK_EXPORTER_BINARY, "-p",
                    std::to_string(closedPort()), "--web.listen-address", "127.0.0.1:0"},
                   R"(serving /metrics on 127\.0\.0\.1:([0-9]+))");
  boost::asio::io_context io;
  std::vector<boost::asio::ip::tcp::socket> idle;
  for (int i = 0; i < 200; ++i)
    idle.emplace_back(io).connect({boost::asio::ip::make_address("127.0.0.1"), exporter.port});
  const double cpuBefore = cpuSeconds(exporter.child.pid);
  const auto start = Clock::now();
  // The feed tries again (the backend is closed) while the connections are
  // held: it still finds descriptors of its own, and the exporter lives on.
  int feedAttempts = 0;
  for (std::string line; feedAttempts < 2 && !(line = readLine(exporter.child)).empty();)
    if (line.find("backend not answering") != std::string::npos) ++feedAttempts;
  EXPECT_EQ(feedAttempts, 2);
  int answered = 0;
  constexpr int kScrapes = 20;
  for (int i = 0; i < kScrapes; ++i) {
    auto reply = clients::exchange(exporter.port, clients::request("GET", "/metrics"), 10s);
    if (!reply.ec && reply.status == 200 && reply.body.find("# TYPE") != std::string::npos)
      ++answered;
    else
      std::printf("scrape %d: %s\n", i, reply.ec.message().c_str());
    std::this_thread::sleep_for(100ms);  // a scrape's pace
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpuSeconds(exporter.child.pid) - cpuBefore;
  std::printf("scrapes answered: %d of %d; exporter CPU %.2f s in %.2f s\n", answered, kScrapes,
              cpu, wall);
  EXPECT_EQ(answered, kScrapes);
  EXPECT_LT(cpu, wall / 2) << "the accept loop spins";
}

}  // namespace
}  // namespace quotecheck
