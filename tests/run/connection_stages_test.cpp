#include "run/connection_stages.hpp"

#include <gtest/gtest.h>

#include <regex>

#include <boost/json.hpp>

#include "run/run.hpp"
#include "support/captured_run.hpp"
#include "support/log_capture.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using backend::HttpAnswer;
using backend::RecordedRequest;

// Returns the captured lines in order, one entry per logged line.
std::vector<std::string> texts(const LogCapture& capture) {
  return capture.texts();
}

// The lines between the stage 2 heading and the stage 3 heading's blank line.
std::vector<std::string> stageTwo(const LogCapture& capture) {
  std::vector<std::string> lines = capture.texts();
  auto from = std::find(lines.begin(), lines.end(), "[2/4] Authenticating...");
  // Searching from the stage 2 heading keeps an earlier stage 3 heading from counting; if the
  // stage 2 heading is absent, from is end and so is to.
  auto to = std::find(from, lines.end(), "[3/4] Connecting to WebSocket feed...");
  // A missing heading yields a single marker entry, so the comparison fails with a readable
  // message instead of an empty match.
  if (from == lines.end() || to == lines.end()) return {"<stage 2 missing>"};
  // The range starts after the heading and stops before the blank line in front of the stage 3
  // heading: with the heading at 7, the token line at 8, the blank at 9 and stage 3 at 10, it
  // holds only entry 8. A stage with no lines gives an empty vector.
  return {from + 1, to - 1};
}

// Serves the given answer only at the login target, and a 200 with an empty JSON object at every
// other HTTP target, so the health check passes whatever the login case. The answer is captured by
// value, so the lambda keeps its own copy after the call returns.
backend::StandInConfig loginAnswers(HttpAnswer login) {
  backend::StandInConfig config;
  config.http = [login](const RecordedRequest& r) {
    if (r.target == "/api/v1/login") return login;
    return answer(200, "{}");
  };
  return config;
}

TEST(ConnectionStages, HappyPathPrintsBannerAndStagesAndOpensTheFeedWithTheToken) {
  TestBackend backend;
  LogCapture capture;
  StagesOutcome outcome = runStages(testConfig(backend.server.port));
  ASSERT_TRUE(outcome.conn) << outcome.record.connect.error;
  EXPECT_TRUE(outcome.loginConnection);
  std::vector<std::string> expected = {
      "╔═══════════════════════════════════════════════════════════╗",
      "║         XAUUSD FIX 4.4 Zorv2 Subscription Test            ║",
      "╚═══════════════════════════════════════════════════════════╝",
      "",
      "[1/4] Checking backend server...",
      "✅ Server is running on port " + std::to_string(backend.server.port),
      "",
      "[2/4] Authenticating...",
      "✅ Auth token acquired",
      "",
      "[3/4] Connecting to WebSocket feed...",
  };
  // The whole capture must equal these lines, so nothing is printed after the stage 3 heading once
  // the feed opens.
  EXPECT_EQ(texts(capture), expected);
  EXPECT_EQ(backend.request("/ws").target, "/ws?token=test-token");
  closeFeedNow(*outcome.conn);
}

TEST(ConnectionStages, LoginBodyIsTheCompactObjectWithItsLengthDeclared) {
  TestBackend backend;
  LogCapture capture;
  RunConfig config = testConfig(backend.server.port);
  runStages(config);
  RecordedRequest login = backend.request("/api/v1/login");
  EXPECT_EQ(login.method, "POST");
  EXPECT_EQ(login.body, R"({"account_number":"demo-user","password":"tulipfox"})");
  // 52 is the character count of the compact object above, with no spaces after colons or commas.
  // The declared length must match it, and no chunked transfer header may appear.
  EXPECT_EQ(login.body.size(), 52u);
  EXPECT_EQ(headerValue(login, "Content-Type"), "application/json");
  EXPECT_EQ(headerValue(login, "Content-Length"), "52");
  EXPECT_EQ(headerValue(login, "Transfer-Encoding"), "");

  RecordedRequest health = backend.request("/health");
  EXPECT_EQ(health.method, "GET");
  EXPECT_EQ(health.body, "");
  // Each header of the health request must be Host; any other name fails with that name in the
  // message.
  for (auto& [name, value] : health.headers) EXPECT_EQ(name, "Host") << "own header " << name;
}

TEST(ConnectionStages, LoginValuesAreEscapedAsJsonStrings) {
  TestBackend backend;
  LogCapture capture;
  RunConfig config = testConfig(backend.server.port);
  config.login = {"a\"b\\c", "p\nw\x01"};
  runStages(config);
  EXPECT_EQ(backend.request("/api/v1/login").body,
            R"({"account_number":"a\"b\\c","password":"p\nw\u0001"})");
}

// Running only means that the health request got an answer. 404 and 500 pass like 200, and each is
// tried against a fresh backend.
TEST(ConnectionStages, AnyHealthAnswerMeansRunning) {
  for (int status : {200, 404, 500}) {
    backend::StandInConfig config;
    config.http = [status](const RecordedRequest& r) {
      return r.target == "/health" ? answer(status, "oops") : answer(200, "{}");
    };
    TestBackend backend(config);
    LogCapture capture;
    runStages(testConfig(backend.server.port));
    EXPECT_NE(capture.text().find("✅ Server is running on port"), std::string::npos) << status;
  }
}

// One login answer, the feed target it must lead to, and whether stage 2 prints the token line.
struct LoginCase {
  const char* name;
  HttpAnswer answer;
  std::string expectedTarget;
  bool tokenLine;
};

TEST(ConnectionStages, LoginAnswersDecideTheFeedTarget) {
  // Only the body is consulted, never the status: a 500 carrying a token still yields a token,
  // while a 401 without one does not. A token must be a non-empty string. The first of two JSON
  // values wins, a capitalised key is accepted, and an ampersand goes into the target unchanged.
  const LoginCase cases[] = {
      {"ok", answer(200, R"({"token":"t1"})"), "/ws?token=t1", true},
      {"rejected", answer(401, R"({"error":"invalid credentials"})"), "/ws", false},
      {"empty token", answer(200, R"({"token":""})"), "/ws", false},
      {"null token", answer(200, R"({"token":null})"), "/ws", false},
      {"number token", answer(200, R"({"token":42})"), "/ws", false},
      {"not json", answer(200, "<html>hi</html>"), "/ws", false},
      {"empty body", answer(200, ""), "/ws", false},
      {"two values", answer(200, R"({"token":"first"} {"token":"second"})"), "/ws?token=first",
       true},
      {"capital key", answer(200, R"({"Token":"cap"})"), "/ws?token=cap", true},
      {"cut off", answer(200, R"({"token":"t1","x":)"), "/ws", false},
      {"ampersand", answer(200, R"({"token":"a&b"})"), "/ws?token=a&b", true},
      {"error status with token", answer(500, R"({"token":"t5"})"), "/ws?token=t5", true},
  };
  for (const auto& c : cases) {
    TestBackend backend(loginAnswers(c.answer));
    LogCapture capture;
    StagesOutcome outcome = runStages(testConfig(backend.server.port));
    // The feed opens in every case, with the token or without it; only the target changes.
    EXPECT_TRUE(outcome.conn) << c.name;
    EXPECT_EQ(backend.request("/ws").target, c.expectedTarget) << c.name;
    // Stage 2 is its heading and, at most, the token line.
    std::vector<std::string> stage = stageTwo(capture);
    std::vector<std::string> expected;
    if (c.tokenLine) expected.push_back("✅ Auth token acquired");
    EXPECT_EQ(stage, expected) << c.name;
    if (outcome.conn) closeFeedNow(*outcome.conn);
  }
}

TEST(ConnectionStages, NoLoginAnswerWarnsAndOpensTheFeedWithoutToken) {
  HttpAnswer dropped;
  // The backend drops the login connection without sending any answer.
  dropped.dropWithoutAnswer = true;
  TestBackend backend(loginAnswers(dropped));
  LogCapture capture;
  StagesOutcome outcome = runStages(testConfig(backend.server.port));
  ASSERT_TRUE(outcome.conn);
  EXPECT_FALSE(outcome.loginConnection);
  auto lines = texts(capture);
  ASSERT_GE(lines.size(), 10u);
  // Index 8 follows the three banner lines, a blank, the stage 1 heading, the server line, a blank
  // and the stage 2 heading (indices 0 to 7). The warning's tail after the port is not checked.
  EXPECT_EQ(lines[8].rfind("⚠️  Login endpoint not responding: POST http://127.0.0.1:", 0), 0u)
      << lines[8];
  EXPECT_EQ(lines[9], "   Attempting WebSocket connection without auth...");
  EXPECT_EQ(backend.request("/ws").target, "/ws");
  closeFeedNow(*outcome.conn);
}

// A 307 of the login to another host would hand it the password: nothing
// goes there, and the run goes on as after a login without answer.
TEST(ConnectionStages, ALoginRedirectedToAnotherHostSendsNothingThere) {
  // A listener on a second loopback address stands as the other host; connectedTo reports whether
  // anything reached it.
  OtherLoopbackHost other;
  HttpAnswer redirect = answer(307, "");
  redirect.headers = {{"Location", "http://127.0.0.2:" + std::to_string(other.port()) + "/login"}};
  TestBackend backend(loginAnswers(redirect));
  LogCapture capture;
  RunConfig config = testConfig(backend.server.port);
  config.host = "localhost";
  StagesOutcome outcome = runStages(config);
  ASSERT_TRUE(outcome.conn);
  EXPECT_FALSE(outcome.loginConnection);
  auto lines = texts(capture);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[8], "⚠️  Login endpoint not responding: POST http://localhost:" +
                          std::to_string(backend.server.port) +
                          "/api/v1/login: redirected to another host, 127.0.0.2; nothing was "
                          "sent there");
  EXPECT_EQ(lines[9], "   Attempting WebSocket connection without auth...");
  EXPECT_EQ(backend.request("/ws").target, "/ws");
  EXPECT_FALSE(other.connectedTo());
  closeFeedNow(*outcome.conn);
}

TEST(ConnectionStages, SilentLoginEndsWithTheTimeLimit) {
  HttpAnswer silent;
  silent.silent = true;
  TestBackend backend(loginAnswers(silent));
  LogCapture capture;
  RunConfig config = testConfig(backend.server.port);
  // The 300 ms limit ends the wait and is quoted in the warning.
  config.httpTimeout = std::chrono::milliseconds(300);
  StagesOutcome outcome = runStages(config);
  EXPECT_NE(capture.text().find("⚠️  Login endpoint not responding: POST http://127.0.0.1:" +
                                std::to_string(backend.server.port) +
                                "/api/v1/login: no answer within 300 ms"),
            std::string::npos)
      << capture.text();
  // No feed connection is asserted here, so one is closed only if present.
  if (outcome.conn) closeFeedNow(*outcome.conn);
}

TEST(ConnectionStages, FeedRefusalIsHandedOnAsAnError) {
  backend::StandInConfig config;
  // The handshake is refused with 403. The error names the feed URL and the status line, and conn
  // stays empty.
  config.feed.refuseStatus = 403;
  TestBackend backend(config);
  LogCapture capture;
  StagesOutcome outcome = runStages(testConfig(backend.server.port));
  EXPECT_FALSE(outcome.conn);
  EXPECT_EQ(outcome.record.connect.error, "ws://127.0.0.1:" + std::to_string(backend.server.port) +
                                              "/ws: handshake answered with HTTP 403 Forbidden");
}

TEST(ConnectionStages, TokenWithBytesThatCannotStandInATargetIsNeverSent) {
  // A space, a CR LF with an extra header line, the DEL byte and a non-ASCII letter each cannot be
  // written into a request target.
  for (std::string token : {"a b", "a\r\nX-Evil: 1", "t\x7f", "tök"}) {
    // serialize writes each token as a valid JSON string, so the login parsing accepts it and the
    // check falls to the feed stage.
    HttpAnswer login = answer(200, boost::json::serialize(boost::json::object{{"token", token}}));
    TestBackend backend(loginAnswers(login));
    LogCapture capture;
    StagesOutcome outcome = runStages(testConfig(backend.server.port));
    EXPECT_FALSE(outcome.conn);
    EXPECT_NE(outcome.record.connect.error.find("the token holds characters that cannot be sent"),
              std::string::npos);
    // The error names the problem without quoting the token.
    EXPECT_EQ(outcome.record.connect.error.find(token), std::string::npos);
    // No request to /ws may reach the backend: the feed is refused before any handshake is sent.
    for (auto& r : backend.requests()) EXPECT_NE(r.target.rfind("/ws", 0), 0u) << r.target;
  }
}

TEST(ConnectionStages, NoLineShowsTheTokenOrThePassword) {
  const std::string token = "SECRET-TOKEN-7f3a";
  HttpAnswer login = answer(200, R"({"token":")" + token + R"("})");
  backend::StandInConfig config = loginAnswers(login);
  config.feed.acceptToken =
      backend::onlyToken("something-else");  // the feed refuses, so its error is printed too
  TestBackend backend(config);
  LogCapture capture;
  RunConfig run = testConfig(backend.server.port);
  run.login.password = "hunter2-pass";
  ConsoleRun result = runWithConsole(run);
  // A refused feed does not make the exit status nonzero.
  EXPECT_EQ(result.exitStatus, 0);
  std::string all = capture.text();
  EXPECT_NE(all.find("❌ WebSocket connection failed"), std::string::npos);
  EXPECT_EQ(all.find(token), std::string::npos) << all;
  // Searching for the password's prefix also catches any partial print of it.
  EXPECT_EQ(all.find("hunter2"), std::string::npos) << all;
}

TEST(ConnectionStages, BackendDownEndsWithStatusOneAndNothingAfterTheServerLine) {
  // closedPort gives a port with no listener, so the health GET is refused.
  CapturedRun out = runCaptured(testConfig(closedPort()));
  EXPECT_EQ(out.result.exitStatus, 1);
  // The $ requires the failure line to be the last output. The 20 characters before the mark are a
  // timestamp made only of digits, slashes, spaces and colons.
  EXPECT_TRUE(std::regex_search(
      out.text,
      std::regex("\\[1/4\\] Checking backend server\\.\\.\\.\n[0-9/ :]{20}❌ Server not "
                 "running: GET http://127\\.0\\.0\\.1:[0-9]+/health: Connection refused\n$")))
      << out.text;
}

TEST(ConnectionStages, SilentHealthEndsWithTheTimeLimitAndStatusOne) {
  backend::StandInConfig silent;
  silent.acceptConnections = false;
  TestBackend backend(silent);
  RunConfig config = testConfig(backend.server.port);
  config.httpTimeout = std::chrono::milliseconds(200);
  CapturedRun out = runCaptured(config);
  EXPECT_EQ(out.result.exitStatus, 1);
  EXPECT_TRUE(std::regex_search(
      out.text, std::regex("❌ Server not running: GET http://127\\.0\\.0\\.1:[0-9]+/"
                           "health: no answer within 200 ms\n$")))
      << out.text;
}

}  // namespace
}  // namespace quotecheck
