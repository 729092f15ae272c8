#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using backend::HttpAnswer;
using backend::RecordedRequest;

// /hop/N redirects to /hop/N-1 (relative), /hop/0 answers 200 with the method.
backend::StandInConfig redirectChain(int status) {
  backend::StandInConfig config;
  config.http = [status](const RecordedRequest& r) {
    if (r.target.rfind("/hop/", 0) == 0) {
      int n = std::stoi(r.target.substr(5));
      if (n > 0) {
        HttpAnswer redirect = answer(status, "");
        redirect.headers = {{"Location", "../hop/" + std::to_string(n - 1)}};
        return redirect;
      }
      return answer(200, r.method + ":" + r.body);
    }
    return answer(404, "");
  };
  return config;
}

HttpRequest request(const TestBackend& backend, std::string method, std::string path) {
  HttpRequest r;
  r.method = std::move(method);
  r.url = "http://127.0.0.1:" + std::to_string(backend.server.port) + path;
  r.contentType = "application/json";
  if (r.method == "POST") r.body = R"({"a":1})";
  r.readBody = true;
  r.timeout = std::chrono::seconds(5);
  return r;
}

TEST(HttpClient, FollowsTenRedirectsAndGivesUpOnTheEleventh) {
  TestBackend backend(redirectChain(302));
  HttpResult ten = httpExchange(request(backend, "GET", "/hop/10"));
  EXPECT_EQ(ten.error, "");
  EXPECT_EQ(ten.response.status, 200);
  EXPECT_EQ(ten.response.body, "GET:");

  HttpResult eleven = httpExchange(request(backend, "GET", "/hop/11"));
  EXPECT_NE(eleven.error.find("stopped after 10 redirects"), std::string::npos) << eleven.error;
  EXPECT_EQ(backend.requests().size(), 11u + 11u);
}

TEST(HttpClient, RedirectsTurnPostIntoGetOrKeepItAsBrowsersDo) {
  struct Case {
    int status;
    std::string body;
  };
  const Case cases[] = {{301, "GET:"},
                        {302, "GET:"},
                        {303, "GET:"},
                        {307, R"(POST:{"a":1})"},
                        {308, R"(POST:{"a":1})"}};
  for (const auto& c : cases) {
    TestBackend backend(redirectChain(c.status));
    HttpResult result = httpExchange(request(backend, "POST", "/hop/2"));
    EXPECT_EQ(result.error, "") << c.status;
    EXPECT_EQ(result.response.body, c.body) << c.status;
  }
}

// 307 and 308 repeat the body: only to the host the request went to (a
// different port of it is fine). 301, 302 and 303 drop it and go anywhere.
TEST(HttpClient, ARepeatedBodyGoesToTheSameHostOnly) {
  struct Case {
    int status;
    std::string location;  // {other} and {same} stand for the other port
    bool followed;
  };
  const Case cases[] = {
      {307, "http://127.0.0.2:{other}/api/v1/login", false},
      {308, "http://127.0.0.2:{other}/api/v1/login", false},
      {307, "http://localhost:{same}/api/v1/login", false},  // the host as written differs
      {307, "http://127.0.0.1:{same}/api/v1/login", true},
      {302, "http://127.0.0.2:{other}/api/v1/login", true},
      {303, "http://127.0.0.2:{other}/api/v1/login", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " to " + c.location);
    OtherLoopbackHost other;
    TestBackend target(redirectChain(307));
    std::string location = c.location;
    if (auto at = location.find("{other}"); at != std::string::npos)
      location.replace(at, 7, std::to_string(other.port()));
    if (auto at = location.find("{same}"); at != std::string::npos)
      location.replace(at, 6, std::to_string(target.server.port));
    backend::StandInConfig config;
    config.http = [&](const RecordedRequest&) {
      HttpAnswer redirect = answer(c.status, "");
      redirect.headers = {{"Location", location}};
      return redirect;
    };
    TestBackend backend(config);
    HttpRequest r = request(backend, "POST", "/api/v1/login");
    r.timeout = std::chrono::milliseconds(500);  // the other host never answers
    HttpResult result = httpExchange(r);

    const bool elsewhere = location.find("127.0.0.1") == std::string::npos;
    if (c.followed) {
      if (elsewhere) {
        EXPECT_TRUE(other.connectedTo());
      } else {
        EXPECT_EQ(target.request("/api/v1/login").body, R"({"a":1})");
      }
      continue;
    }
    std::string host = location.substr(7, location.find(':', 7) - 7);
    EXPECT_EQ(result.error, "POST " + r.url + ": redirected to another host, " + host +
                                "; nothing was sent there");
    EXPECT_FALSE(other.connectedTo());
    EXPECT_TRUE(target.requests().empty());
  }
}

TEST(HttpClient, ARedirectThatCannotBeFollowedIsNoResponse) {
  backend::StandInConfig config;
  config.http = [](const RecordedRequest&) {
    HttpAnswer redirect = answer(302, "");
    redirect.headers = {{"Location", "https://127.0.0.1/secure"}};
    return redirect;
  };
  TestBackend backend(config);
  HttpResult result = httpExchange(request(backend, "GET", "/x"));
  EXPECT_NE(result.error.find("cannot follow the redirect to https://127.0.0.1/secure"),
            std::string::npos)
      << result.error;
}

TEST(HttpClient, ARedirectWithoutLocationIsTheAnswer) {
  backend::StandInConfig config;
  config.http = [](const RecordedRequest&) { return answer(302, "moved"); };
  TestBackend backend(config);
  HttpResult result = httpExchange(request(backend, "GET", "/x"));
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.response.status, 302);
}

TEST(HttpClient, SlowOrSilentAnswersEndAtTheTimeLimit) {
  HttpAnswer silent;
  silent.silent = true;
  HttpAnswer drip = answer(200, R"({"token":"slow"})");
  drip.drip = std::chrono::milliseconds(100);
  for (const HttpAnswer& slow : {silent, drip}) {
    backend::StandInConfig config;
    config.http = [slow](const RecordedRequest&) { return slow; };
    TestBackend backend(config);
    HttpRequest r = request(backend, "GET", "/x");
    r.timeout = std::chrono::milliseconds(300);
    auto started = std::chrono::steady_clock::now();
    HttpResult result = httpExchange(r);
    EXPECT_NE(result.error.find("no answer within 300 ms"), std::string::npos) << result.error;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  }
}

TEST(HttpClient, HeadersOnlyWhenTheBodyIsNotWanted) {
  backend::StandInConfig config;
  config.http = [](const RecordedRequest&) { return answer(500, std::string(100000, 'x')); };
  TestBackend backend(config);
  HttpRequest r = request(backend, "GET", "/health");
  r.readBody = false;
  HttpResult result = httpExchange(r);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.response.status, 500);
  EXPECT_EQ(result.response.body, "");
}

// Answers written as raw bytes, after which the backend holds the connection
// open without another byte. The time limit is far beyond the test's own, so
// a client that waited for more than it needs would fail by hanging.
struct RawAnswerCase {
  const char* name;
  bool readBody;
  std::string raw;
  int status;
  std::string body;
};

// A failing case names itself, not its raw bytes.
void PrintTo(const RawAnswerCase& c, std::ostream* os) {
  *os << c.name;
}

std::string chunk(const std::string& data) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

const RawAnswerCase rawAnswerCases[] = {
    {"HeadersOfADeclaredHugeBodyAreAnAnswer", false,
     "HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\nok", 200, ""},
    {"HeadersBeyondEightKibibytesAreAnAnswer", false,
     "HTTP/1.1 503 Busy\r\nX-Filler: " + std::string(20000, 'f') + "\r\nContent-Length: 0\r\n\r\n",
     503, ""},
    {"InterimAnswersArePassedOver", true,
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\n"
     "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n{\"token\":\"abc\"}",
     200, R"({"token":"abc"})"},
    {"ABodyIsReadOnlyToTheEndOfItsFirstValue", true,
     "HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n{\"token\":\"big\"} ", 200,
     R"({"token":"big"} )"},
    {"AnEndlessChunkedBodyIsReadToTheEndOfItsFirstValue", true,
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(R"({"tok)") +
         chunk(R"(en":"abc"})"),
     200, R"({"token":"abc"})"},
    {"ABrokenFirstValueEndsTheBody", true,
     "HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n{\"token\" ]", 200, R"({"token" ])"},
};

class HttpClientRawAnswer : public testing::TestWithParam<RawAnswerCase> {};

TEST_P(HttpClientRawAnswer, EndsAsSoonAsTheAnswerIsKnown) {
  const RawAnswerCase& c = GetParam();
  backend::StandInConfig config;
  config.http = [&c](const RecordedRequest&) {
    HttpAnswer a;
    a.raw = c.raw;
    return a;
  };
  TestBackend backend(config);
  HttpRequest r = request(backend, c.readBody ? "POST" : "GET", "/x");
  r.readBody = c.readBody;
  r.timeout = std::chrono::hours(1);
  HttpResult result = httpExchange(r);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.response.status, c.status);
  EXPECT_EQ(result.response.body, c.body);
  EXPECT_TRUE(result.response.connection);
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpClientRawAnswer, testing::ValuesIn(rawAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClient, RefusedConnectionIsAnErrorNamingTheRequest) {
  HttpRequest r;
  r.method = "GET";
  r.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/health";
  r.timeout = std::chrono::seconds(5);
  HttpResult result = httpExchange(r);
  EXPECT_EQ(result.error, "GET " + r.url + ": Connection refused");
}

}  // namespace
}  // namespace quotecheck
