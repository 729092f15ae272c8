// The exporter's pages behind the web server, on an ephemeral loopback port:
// the metrics, the status page and its JSON with their fields, and what is
// not found.
#include <gtest/gtest.h>

#include "exporter/metrics_pages.hpp"
#include "exporter/status_report.hpp"
#include "support/backend_clients.hpp"
#include "support/raw_client.hpp"

namespace quotecheck {
namespace {

namespace clients = backend::clients;

// A minimal metrics text; the case table expects the metrics path to serve exactly what
// metricsText returns, so it relies on both "quotecheck_up 1" and "# TYPE " being in it.
constexpr std::string_view kMetrics = "# TYPE quotecheck_up gauge\nquotecheck_up 1\n";

// Serves metricPageHandler on a loopback server for the length of one test. The constructor
// replaces metricsText and status in whatever pages it is given, so only settings such as
// telemetryPath come from the caller, and the destructor stops the server.
struct PagesServer {
  HttpServer server;
  explicit PagesServer(MetricsPages pages) {
    pages.metricsText = [] { return std::string(kMetrics); };
    pages.status = [] {
      StatusReport report;
      report.version = "1.0.0";
      report.backend = "127.0.0.1:7999";
      report.telemetryPath = "/probe";
      return report;
    };
    HttpServerConfig config;
    // Port 0 lets the system choose a free port, and port() reads back the one that was bound, so
    // parallel tests never fight over a fixed port.
    config.address = {"127.0.0.1", 0};
    config.handler = metricsPageHandler(std::move(pages));
    HttpServerStart start = startHttpServer(std::move(config));
    // An empty error means the server started; the check does not end the test, so a failed start
    // also shows up in every request that follows.
    EXPECT_EQ(start.error, "");
    server = start.server;
  }
  ~PagesServer() { stopHttpServer(server); }
  unsigned short port() const { return server.port; }
};

TEST(MetricsPages, TheMetricsAreAtMetricsUnlessToldOtherwise) {
  // Leaving telemetryPath unset gives "/metrics"; the 404 case for /metrics below holds only
  // because that test moves the path to /probe.
  EXPECT_EQ(MetricsPages{}.telemetryPath, "/metrics");
}

// One request, given by method and target, and what its reply must show: the status, the exact
// Content-Type, and a piece of text the body must contain.
struct PageCase {
  std::string method;
  std::string target;
  unsigned status;
  std::string contentType;
  std::string bodyHolds;
};

TEST(MetricsPages, GetAndHeadOfTheMetricsAndTheStatusAreServed) {
  MetricsPages pages;
  // Moving the path shows that routing follows telemetryPath: /probe serves the metrics, the
  // status page links to /probe, and /metrics becomes an unknown path whose 404 names the pages
  // that do exist.
  pages.telemetryPath = "/probe";
  PagesServer server(pages);
  // The query string is ignored when routing (/probe?name[]=x still serves metrics), but a
  // trailing slash is not ("/api/status/" is a 404). Any method other than GET or HEAD gets 405,
  // even on a path that does not exist, such as DELETE /nothing, so the method is checked before
  // the path.
  const PageCase cases[] = {
      {"GET", "/probe", 200, "text/plain; version=0.0.4; charset=utf-8", "quotecheck_up 1"},
      {"GET", "/probe?name[]=x", 200, "text/plain; version=0.0.4; charset=utf-8", "# TYPE "},
      {"GET", "/", 200, "text/html; charset=utf-8", "<a href=\"/probe\">"},
      {"GET", "/?refresh=1", 200, "text/html; charset=utf-8", "backend <b>127.0.0.1:7999</b>"},
      {"GET", "/api/status", 200, "application/json", "\"backend\":\"127.0.0.1:7999\""},
      {"GET", "/metrics", 404, "text/plain; charset=utf-8", "see /probe, / or /api/status"},
      {"GET", "/api/status/", 404, "text/plain; charset=utf-8", "Not found"},
      {"GET", "/api/v1/login", 404, "text/plain; charset=utf-8", "Not found"},
      {"POST", "/probe", 405, "text/plain; charset=utf-8", "Method Not Allowed"},
      {"PUT", "/", 405, "text/plain; charset=utf-8", "Method Not Allowed"},
      {"DELETE", "/nothing", 405, "text/plain; charset=utf-8", "Method Not Allowed"},
  };
  for (const PageCase& c : cases) {
    auto reply = clients::exchange(server.port(), clients::request(c.method, c.target));
    EXPECT_FALSE(reply.ec) << c.method << " " << c.target << ": " << reply.ec.message();
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(reply.header("Content-Type"), c.contentType) << c.method << " " << c.target;
    EXPECT_NE(reply.body.find(c.bodyHolds), std::string::npos) << c.method << " " << c.target;
    // Allow is set only on a 405, and it lists GET and HEAD; every other answer must have no Allow
    // header at all.
    EXPECT_EQ(reply.header("Allow"), c.status == 405 ? "GET, HEAD" : "")
        << c.method << " " << c.target;
  }
  // HEAD: the headers GET would have, with its length, and not one byte more.
  for (const std::string target : {"/probe", "/", "/api/status"}) {
    // Raw exchanges keep the exact bytes, so the HEAD reply can be compared with the GET reply's
    // header block. That block ends at the first blank line, and the + 4 keeps its "\r\n\r\n".
    const std::string get = rawExchange(
        server.port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string head = rawExchange(
        server.port(), "HEAD " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusLine(head), "HTTP/1.1 200 OK") << target;
    EXPECT_EQ(head, get.substr(0, get.find("\r\n\r\n") + 4)) << target;
    EXPECT_NE(head.find("Content-Length: "), std::string::npos) << target;
  }
}

// The page fetches nothing and neither answer is kept by a cache; a
// Content-Security-Policy from the web config is the operator's.
TEST(MetricsPages, TheStatusAnswersCarryTheirOwnFields) {
  PagesServer server(MetricsPages{});
  const struct {
    std::string target;
    std::string policy;
  } cases[] = {{"/", std::string(kStatusPagePolicy)}, {"/api/status", ""}, {"/metrics", ""}};
  for (const auto& c : cases) {
    auto reply = clients::exchange(server.port(), clients::request("GET", c.target));
    EXPECT_EQ(reply.status, 200u) << c.target;
    EXPECT_EQ(reply.header("Content-Security-Policy"), c.policy) << c.target;
    EXPECT_EQ(reply.header("Cache-Control"), c.target == "/metrics" ? "" : "no-store") << c.target;
  }
  // The policy must begin by denying every source, so anything the page may load has to be allowed
  // by name after it.
  EXPECT_EQ(kStatusPagePolicy.substr(0, 19), "default-src 'none';");
}

}  // namespace
}  // namespace quotecheck
