#include "app/connection_stages.hpp"

#include "app/constants.hpp"
#include "app/login_result.hpp"
#include "console/log.hpp"
#include "feed/url_host.hpp"

namespace quotecheck {

namespace {

using Clock = std::chrono::steady_clock;

// Times one stage into its record.
struct StageTimer {
  StageRecord& stage;
  Clock::time_point start = Clock::now();
  explicit StageTimer(StageRecord& s) : stage(s) { stage.attempted = true; }
  ~StageTimer() { stage.duration = Clock::now() - start; }
};

std::string backendUrl(const RunConfig& config, std::string_view path) {
  return formatText("http://%s:%d%s", urlHost(config.host), config.port, path);
}

// Whether the backend answered.
bool checkHealth(const RunConfig& config, StageRecord& stage) {
  logLine("\n[1/4] Checking backend server...");
  HttpRequest request;
  request.method = "GET";
  request.url = backendUrl(config, kHealthPath);
  request.timeout = config.httpTimeout;
  HttpResult result;
  {
    StageTimer timer(stage);
    result = httpExchange(request);
  }
  if (!result.error.empty()) {
    if (config.backendDownIsFatal) logFatal("❌ Server not running: %v", result.error);
    logFormatted("❌ Server not running: %v", result.error);
    stage.error = std::move(result.error);
    return false;
  }
  stage.ok = true;
  result.response.connection.reset();  // the answer itself is enough
  logFormatted("✅ Server is running on port %d", config.port);
  return true;
}

// The token, or empty; the response is handed back open.
std::string logIn(const RunConfig& config, std::unique_ptr<HttpConnection>& loginResp,
                  StageRecord& stage) {
  logLine("\n[2/4] Authenticating...");
  HttpRequest request;
  request.method = "POST";
  request.url = backendUrl(config, kLoginPath);
  request.contentType = kLoginContentType;
  request.body = loginData(config.login);
  request.timeout = config.httpTimeout;
  request.readBody = true;
  HttpResult result;
  {
    StageTimer timer(stage);
    result = httpExchange(request);
  }
  if (!result.error.empty()) {
    logFormatted("⚠️  Login endpoint not responding: %v", result.error);
    logLine("   Attempting WebSocket connection without auth...");
    stage.error = std::move(result.error);
    return {};
  }
  loginResp = std::move(result.response.connection);
  LoginResult loginResult = decodeLoginResult(result.response.body);
  stage.ok = !loginResult.token.empty();
  if (stage.ok) {
    logLine("✅ Auth token acquired");
  } else {
    stage.error = formatText("answered HTTP %d without a token", result.response.status);
  }
  return std::move(loginResult.token);
}

}  // namespace

StagesOutcome runConnectionStages(const RunConfig& config) {
  logLine("╔═══════════════════════════════════════════════════════════╗");
  logLine("║         XAUUSD FIX 4.4 Zorv2 Subscription Test            ║");
  logLine("╚═══════════════════════════════════════════════════════════╝");

  StagesOutcome outcome;
  RunRecord& record = outcome.record;
  if (!checkHealth(config, record.health)) {
    outcome.feedError = record.health.error;
    return outcome;
  }

  std::string token = logIn(config, outcome.loginResp, record.login);
  record.tokenObtained = !token.empty();

  logLine("\n[3/4] Connecting to WebSocket feed...");
  FeedEndpoint wsURL{config.host, config.port, std::string(kFeedPath)};
  // The token goes in exactly as received; openFeed refuses bytes that
  // cannot stand in a request target.
  if (!token.empty()) wsURL.target += "?token=" + token;
  const FeedDialer dialer{config.handshakeTimeout};
  FeedOpening opening;
  {
    StageTimer timer(record.connect);
    opening = openFeed(wsURL, dialer);
  }
  outcome.feedOpenedAt = Clock::now();
  outcome.conn = std::move(opening.conn);
  outcome.feedError = std::move(opening.error);
  record.connect.ok = outcome.conn != nullptr;
  record.connect.error = outcome.feedError;
  return outcome;
}

}  // namespace quotecheck
