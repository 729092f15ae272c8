#include "app/connection_stages.hpp"

#include "app/constants.hpp"
#include "app/login_result.hpp"
#include "console/log.hpp"

namespace quotecheck {

namespace {

std::string backendUrl(const RunConfig& config, std::string_view path) {
  return formatText("http://%s:%d%s", config.host, config.port, path);
}

void checkHealth(const RunConfig& config) {
  logLine("\n[1/4] Checking backend server...");
  HttpRequest request;
  request.method = "GET";
  request.url = backendUrl(config, kHealthPath);
  request.timeout = config.httpTimeout;
  HttpResult result = httpExchange(request);
  if (!result.error.empty()) logFatal("❌ Server not running: %v", result.error);
  result.response.connection.reset();  // the answer itself is enough
  logFormatted("✅ Server is running on port %d", config.port);
}

// The token, or empty; the response is handed back open.
std::string logIn(const RunConfig& config, std::unique_ptr<HttpConnection>& loginResp) {
  logLine("\n[2/4] Authenticating...");
  HttpRequest request;
  request.method = "POST";
  request.url = backendUrl(config, kLoginPath);
  request.contentType = kLoginContentType;
  request.body = loginData(config.login);
  request.timeout = config.httpTimeout;
  request.readBody = true;
  HttpResult result = httpExchange(request);
  if (!result.error.empty()) {
    logFormatted("⚠️  Login endpoint not responding: %v", result.error);
    logLine("   Attempting WebSocket connection without auth...");
    return {};
  }
  loginResp = std::move(result.response.connection);
  LoginResult loginResult = decodeLoginResult(result.response.body);
  if (!loginResult.token.empty()) logLine("✅ Auth token acquired");
  return std::move(loginResult.token);
}

}  // namespace

StagesOutcome runConnectionStages(const RunConfig& config) {
  logLine("╔═══════════════════════════════════════════════════════════╗");
  logLine("║         XAUUSD FIX 4.4 Zorv2 Subscription Test            ║");
  logLine("╚═══════════════════════════════════════════════════════════╝");

  checkHealth(config);

  StagesOutcome outcome;
  std::string token = logIn(config, outcome.loginResp);

  logLine("\n[3/4] Connecting to WebSocket feed...");
  FeedEndpoint wsURL{config.host, config.port, std::string(kFeedPath)};
  // The token goes in exactly as received; openFeed refuses bytes that
  // cannot stand in a request target.
  if (!token.empty()) wsURL.target += "?token=" + token;
  const FeedDialer dialer{config.handshakeTimeout};
  FeedOpening opening = openFeed(wsURL, dialer);
  outcome.conn = std::move(opening.conn);
  outcome.feedError = std::move(opening.error);
  return outcome;
}

}  // namespace quotecheck
