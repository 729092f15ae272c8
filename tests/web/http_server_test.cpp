// The web server on its own, on an ephemeral loopback port, with a handler
// that serves one page, as clients good and bad see it: what it answers,
// never how fast.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <list>
#include <mutex>
#include <thread>

#include "support/backend_clients.hpp"
#include "support/process_cpu.hpp"
#include "support/raw_client.hpp"
#include "web/http_server.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace clients = backend::clients;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr std::string_view kMetrics = "# TYPE quotecheck_up gauge\nquotecheck_up 1\n";

// The one page: "/metrics"; anything else is not found.
Page onePage(const PageRequest& request) {
  if (request.path == "/metrics")
    return {200, "text/plain; version=0.0.4; charset=utf-8", std::string(kMetrics)};
  return {404, "text/plain; charset=utf-8", "Not found\n"};
}

struct TestServer {
  HttpServer server;
  explicit TestServer(HttpServerConfig config = {}) {
    config.address = {"127.0.0.1", 0};
    if (!config.handler) config.handler = onePage;
    HttpServerStart start = startHttpServer(std::move(config));
    EXPECT_EQ(start.error, "");
    server = start.server;
  }
  ~TestServer() { stopHttpServer(server); }
  unsigned short port() const { return server.port; }
};

TEST(HttpServerLimits, Defaults) {
  const ServerLimits limits;
  EXPECT_EQ(limits.maxRequestBytes, 8u * 1024);
  EXPECT_EQ(limits.maxTargetBytes, 4u * 1024);
  EXPECT_EQ(limits.readTimeout, 5000ms);
  EXPECT_EQ(limits.maxConnections, 32u);
  EXPECT_EQ(limits.minAcceptBackoff, 10ms);
  EXPECT_EQ(limits.maxAcceptBackoff, 1000ms);
  EXPECT_EQ(HttpServerConfig{}.webConfigFile, "");
}

TEST(HttpServer, OnlyGetAndHeadReachTheHandlerWhichSeesThePathApart) {
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> seen;  // target, path
  HttpServerConfig config;
  config.serverName = "test_server";
  config.handler = [&](const PageRequest& request) {
    std::lock_guard guard(lock);
    seen.emplace_back(request.target, request.path);
    return onePage(request);
  };
  TestServer server(config);
  const auto asked = [&] {
    std::lock_guard guard(lock);
    return std::exchange(seen, {});
  };
  using Seen = std::vector<std::pair<std::string, std::string>>;
  auto get = clients::exchange(server.port(), clients::request("GET", "/metrics?name[]=x"));
  EXPECT_EQ(get.status, 200u);
  EXPECT_EQ(get.header("Server"), "test_server");
  EXPECT_EQ(asked(), (Seen{{"/metrics?name[]=x", "/metrics"}}));
  for (const std::string method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
    auto reply = clients::exchange(server.port(), clients::request(method, "/metrics"));
    EXPECT_EQ(reply.status, 405u) << method;
    EXPECT_EQ(reply.header("Allow"), "GET, HEAD") << method;
    EXPECT_EQ(asked(), Seen{}) << method;
  }
  // HEAD: what GET's head would be, and not one byte more.
  const std::string head =
      rawExchange(server.port(), "HEAD /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string whole =
      rawExchange(server.port(), "GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(statusLine(head), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(head, whole.substr(0, whole.find("\r\n\r\n") + 4));
  EXPECT_EQ(asked(), (Seen{{"/nothing", "/nothing"}, {"/nothing", "/nothing"}}));
}

// A fresh directory holding web.yml with one user, alice, whose password is
// "s3cret" (bcrypt, cost 4: a test's cost); empty when none could be made.
std::filesystem::path aliceWebConfigDirectory() {
  char pattern[] = "/tmp/quotecheck-web-XXXXXX";
  if (!::mkdtemp(pattern)) return {};
  const std::filesystem::path dir = pattern;
  std::ofstream(dir / "web.yml")
      << "basic_auth_users:\n  alice: "
         "$2b$04$ZuD1RmWxLNM3ZLgnnCPgG.8h2xlTWbHr4hks11azvNY/RAZkERKi.\n";
  return dir;
}

TEST(HttpServer, BasicAuthIsAskedBeforeTheMethodAndTheHandler) {
  const std::filesystem::path dir = aliceWebConfigDirectory();
  ASSERT_FALSE(dir.empty());
  std::atomic<int> handled{0};
  HttpServerConfig config;
  config.webConfigFile = (dir / "web.yml").string();
  config.handler = [&](const PageRequest& request) {
    ++handled;
    return onePage(request);
  };
  TestServer server(config);
  struct AuthCase {
    std::string method;
    std::string authorization;  // empty: none sent
    unsigned status;
    int handled;
  };
  const AuthCase cases[] = {
      {"GET", "", 401, 0},
      {"GET", "Basic YWxpY2U6czNjcmV0", 200, 1},  // alice:s3cret
      {"GET", "Basic YWxpY2U6d3Jvbmc=", 401, 0},  // alice:wrong
      {"GET", "Bearer YWxpY2U6czNjcmV0", 401, 0},
      {"POST", "", 401, 0},
      {"POST", "Basic YWxpY2U6czNjcmV0", 405, 0},
  };
  for (const AuthCase& c : cases) {
    clients::HttpRequest request = clients::request(c.method, "/metrics");
    if (!c.authorization.empty()) request.headers = {{"Authorization", c.authorization}};
    handled = 0;
    auto reply = clients::exchange(server.port(), request);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.authorization;
    EXPECT_EQ(reply.header("WWW-Authenticate"), c.status == 401 ? "Basic" : "")
        << c.method << " " << c.authorization;
    EXPECT_EQ(handled, c.handled) << c.method << " " << c.authorization;
  }
  std::filesystem::remove_all(dir);
}

// Credentials that were given and are wrong are told in the log, the first
// at once, the others of its window in one line with their count; a request
// without any (a browser's first) is no refused login.
TEST(HttpServer, RefusedLoginsAreToldOnceAWindowWithTheirCount) {
  const std::filesystem::path dir = aliceWebConfigDirectory();
  ASSERT_FALSE(dir.empty());
  std::mutex lock;
  std::vector<std::string> lines;
  HttpServerConfig config;
  config.webConfigFile = (dir / "web.yml").string();
  // Long enough for the requests below, a few milliseconds each, to fall in
  // the first window.
  config.loginRefusalWindow = 5s;
  config.note = [&](std::string_view line) {
    std::lock_guard guard(lock);
    lines.emplace_back(line);
  };
  TestServer server(config);
  for (const char* authorization :
       {"", "Basic YWxpY2U6d3Jvbmc=", "Basic YWxpY2U6czNjcmV0", "Bearer x",
        "Basic Ym9iOnMzY3JldA==", "Basic !!", "Basic YWxpY2U6d3Jvbmc="}) {
    clients::HttpRequest request = clients::request("GET", "/metrics");
    if (*authorization) request.headers = {{"Authorization", authorization}};
    clients::exchange(server.port(), request);
  }
  const auto deadline = Clock::now() + 30s;
  auto told = [&] {
    std::lock_guard guard(lock);
    return lines;
  };
  while (told().size() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(told(), (std::vector<std::string>{
                        "web login refused from 127.0.0.1 (wrong user or password); more within "
                        "5 s are counted in one line",
                        "web login refused 4 more times in 5 s, the latest from 127.0.0.1"}));
  std::filesystem::remove_all(dir);
}

TEST(HttpServer, OversizedRequestsGet414Or431AndABodyEndsTheConnection) {
  TestServer server;
  const ServerLimits limits;
  const std::string longTarget = "/metrics?" + std::string(20 * 1024, 'a');
  const std::string edgeTarget = "/" + std::string(limits.maxTargetBytes - 1, 'a');
  struct SizeCase {
    std::string name;
    std::string request;
    std::string status;
  };
  const SizeCase cases[] = {
      {"20 KiB target", "GET " + longTarget + " HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 414 URI Too Long"},
      {"target one over", "GET " + edgeTarget + "a HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 414 URI Too Long"},
      {"target at the limit",
       "GET " + edgeTarget + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 404 Not Found"},
      {"20 KiB of headers",
       "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(20 * 1024, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"a body", "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello",
       "HTTP/1.1 405 Method Not Allowed"},
      {"not HTTP", "HELLO\r\n\r\n", "HTTP/1.1 400 Bad Request"},
  };
  for (const SizeCase& c : cases) {
    // The answer is read to the end: the server closed the connection.
    const std::string reply = rawExchange(server.port(), c.request);
    EXPECT_EQ(statusLine(reply), c.status) << c.name;
  }
  EXPECT_EQ(clients::exchange(server.port(), clients::request("GET", "/metrics")).body, kMetrics);
}

TEST(HttpServer, ATrickledRequestIsCutAtItsDeadline) {
  HttpServerConfig config;
  config.limits.readTimeout = 300ms;
  TestServer server(config);
  net::io_context io;
  tcp::socket socket(io);
  socket.connect({net::ip::make_address("127.0.0.1"), server.port()});
  // One byte each 50 ms, never the end of the headers: each byte would
  // stretch a timeout taken per read, but not a deadline.
  const std::string trickle = "GET /metrics HTTP/1.1\r\nX-Slow: " + std::string(1000, 'a');
  boost::system::error_code ec;
  const auto start = Clock::now();
  for (char c : trickle) {
    net::write(socket, net::buffer(&c, 1), ec);
    if (ec || Clock::now() - start > 10s) break;
    std::this_thread::sleep_for(50ms);  // the trickle's pace
  }
  EXPECT_TRUE(ec) << "never cut";
  EXPECT_LT(Clock::now() - start, 10s);
  const RawRead rest = readUntilClosed(socket.native_handle(), 10s);
  EXPECT_FALSE(rest.timedOut()) << "the trickled connection was still open 10 s after the trickle";
  EXPECT_EQ(rest.data, "");  // no answer to a request never finished
}

TEST(HttpServer, PastTheCapTheOldestIdleConnectionGivesWay) {
  HttpServerConfig config;
  config.limits.maxConnections = 2;
  config.limits.readTimeout = 60s;
  TestServer server(config);
  net::io_context io;
  tcp::socket first(io), second(io);
  first.connect({net::ip::make_address("127.0.0.1"), server.port()});
  net::write(first, net::buffer(std::string("GET /metr")));  // never finished
  second.connect({net::ip::make_address("127.0.0.1"), server.port()});
  // The second, idle, is answered like any client once it asks.
  net::write(second, net::buffer(std::string("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")));
  const RawRead answer = readSomeWithin(second.native_handle(), 10s);
  EXPECT_FALSE(answer.timedOut()) << "no answer to the second connection within 10 s";
  EXPECT_EQ(statusLine(answer.data), "HTTP/1.1 200 OK");
  // A third comes: the first, still without a whole request, is closed.
  const std::string third =
      rawExchange(server.port(), "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(statusLine(third), "HTTP/1.1 200 OK");
  const RawRead rest = readUntilClosed(first.native_handle(), 10s);
  EXPECT_EQ(rest.ec, net::error::eof) << "the first connection, waiting: not closed for the third";
  EXPECT_EQ(rest.data, "");
}

// Slow clients that each send one header byte a second and connect again
// at once whenever the server closes them.
struct Slowloris {
  net::io_context io;
  unsigned short port;
  std::atomic<int> connects{0};
  std::list<tcp::socket> sockets;
  std::thread thread;

  Slowloris(unsigned short p, int count) : port(p) {
    for (int i = 0; i < count; ++i) open();
    thread = std::thread([this] { io.run(); });
  }
  ~Slowloris() {
    io.stop();
    thread.join();
  }

  void open() {
    auto& socket = sockets.emplace_back(io);
    auto timer = std::make_shared<net::steady_timer>(io);
    auto buffer = std::make_shared<std::array<char, 64>>();
    socket.async_connect({net::ip::make_address("127.0.0.1"), port},
                         [this, &socket, timer, buffer](boost::system::error_code ec) {
                           if (ec) return reopen(socket);
                           ++connects;
                           // Any read completing means the server closed it.
                           socket.async_read_some(net::buffer(*buffer),
                                                  [this, &socket, timer, buffer](
                                                      boost::system::error_code, std::size_t) {
                                                    timer->cancel();
                                                    reopen(socket);
                                                  });
                           trickle(socket, timer, 0);
                         });
  }

  void trickle(tcp::socket& socket, std::shared_ptr<net::steady_timer> timer, std::size_t at) {
    static const std::string request = "GET /metrics HTTP/1.1\r\nX-Slow: " + std::string(4000, 'a');
    boost::system::error_code ec;
    socket.write_some(net::buffer(&request[at % request.size()], 1), ec);
    if (ec) return;
    timer->expires_after(1s);
    timer->async_wait([this, &socket, timer, at](boost::system::error_code waited) {
      if (!waited) trickle(socket, timer, at + 1);
    });
  }

  void reopen(tcp::socket& socket) {
    if (!socket.is_open()) return;  // already being replaced
    boost::system::error_code ignored;
    socket.close(ignored);
    open();
  }
};

TEST(HttpServer, FortyTricklingClientsLeaveTheScrapesAnswered) {
  TestServer server;  // the default limits: 32 connections, 5 s
  Slowloris slowloris(server.port(), 40);
  // All forty connected before the first scrape.
  const auto deadline = Clock::now() + 30s;
  while (slowloris.connects < 40 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_GE(slowloris.connects, 40);
  int answered = 0;
  constexpr int kScrapes = 60;
  for (int i = 0; i < kScrapes; ++i) {
    auto reply = clients::exchange(server.port(), clients::request("GET", "/metrics"), 5s);
    if (reply.status == 200 && reply.body == kMetrics) ++answered;
    std::this_thread::sleep_for(100ms);  // a scrape's pace, spread over the trickles
  }
  std::printf("scrapes answered: %d of %d; slow connections made: %d\n", answered, kScrapes,
              slowloris.connects.load());
  EXPECT_GE(answered, kScrapes * 95 / 100);
  EXPECT_GT(slowloris.connects, 40);  // the server did close slow ones
}

TEST(HttpServer, OutOfDescriptorsTheAcceptLoopWaitsAndServesWhenTheyReturn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own (UBSan opens a pipe to "
                  "check a vptr), and none are left";
#endif
  // A child process runs the server, then takes every descriptor left, so
  // each accept fails with EMFILE and no connection can give way.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  int listening[2];
  ASSERT_EQ(::pipe(listening), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit low{64, 64};  // few to take, as under `ulimit -n 64`
    ::setrlimit(RLIMIT_NOFILE, &low);
    HttpServerConfig config;
    config.address = {"127.0.0.1", 0};
    config.handler = onePage;
    HttpServerStart start = startHttpServer(std::move(config));
    const unsigned short port = start.server.port;
    (void)!::write(listening[1], &port, sizeof port);
    std::vector<int> hoard;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) hoard.push_back(fd);
    char byte = 0;
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(release[0], &byte, 1);
    for (int fd : hoard) ::close(fd);
    (void)!::read(release[0], &byte, 1);  // until the parent goes
    ::_exit(0);
  }
  unsigned short port = 0;
  const RawRead told = readSomeWithin(listening[0], 30s);
  ASSERT_EQ(told.data.size(), sizeof port) << "the child did not tell its port within 30 s";
  std::memcpy(&port, told.data.data(), sizeof port);
  char byte = 0;
  ASSERT_EQ(readSomeWithin(ready[0], 30s).data.size(), 1u)
      << "the child did not take every descriptor within 30 s";
  // Waiting in the backlog while the server has no descriptor to take them.
  net::io_context io;
  std::vector<tcp::socket> waiting;
  for (int i = 0; i < 5; ++i) {
    waiting.emplace_back(io).connect({net::ip::make_address("127.0.0.1"), port});
  }
  const double cpuBefore = cpuSeconds(child);
  std::this_thread::sleep_for(3s);  // the span whose CPU time is measured
  const double cpuUsed = cpuSeconds(child) - cpuBefore;
  // A loop retrying at once would use most of a core over the span.
  EXPECT_LT(cpuUsed, 0.3) << "the accept loop spins";
  (void)!::write(release[1], &byte, 1);
  // Descriptors back: every waiting client is answered.
  for (auto& socket : waiting) {
    net::write(
        socket,
        net::buffer(std::string("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")));
    const RawRead reply = readUntilClosed(socket.native_handle(), 10s);
    EXPECT_FALSE(reply.timedOut()) << "a client from the backlog was not answered within 10 s";
    EXPECT_EQ(statusLine(reply.data), "HTTP/1.1 200 OK");
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace
}  // namespace quotecheck
