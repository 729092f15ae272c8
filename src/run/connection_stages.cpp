#include "run/connection_stages.hpp"

#include "base/format.hpp"
#include "json/login_result.hpp"
#include "net/url_host.hpp"
#include "run/constants.hpp"

namespace quotecheck {

namespace {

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

// Whether the run's deadline has passed; notes the stage it cut.
bool cut(const RunConfig& config, RunStage stage, RunRecord& record, RunReport& report) {
  if (!config.deadline || Clock::now() < *config.deadline) return false;
  record.cutAt = stage;
  report.runCut(stage);
  return true;
}

HttpResult exchange(const RunConfig& config, HttpRequest request, StageRecord& stage) {
  request.timeout = config.httpTimeout;
  request.deadline = runDeadline(config);
  request.cancelFd = config.cancelFd;
  StageTimer timer(stage);
  return httpExchange(request);
}

void checkHealth(const RunConfig& config, StageRecord& stage) {
  HttpRequest request;
  request.method = "GET";
  request.url = backendUrl(config, kHealthPath);
  HttpResult result = exchange(config, std::move(request), stage);
  if (!result.error.empty()) {
    stage.error = std::move(result.error);
    return;
  }
  stage.answered = stage.ok = true;  // the answer itself is enough
  stage.httpStatus = result.response.status;
}

// The token, or empty; the answer's connection is handed back open.
std::string logIn(const RunConfig& config, std::unique_ptr<HttpConnection>& loginConnection,
                  StageRecord& stage) {
  HttpRequest request;
  request.method = "POST";
  request.url = backendUrl(config, kLoginPath);
  request.contentType = kLoginContentType;
  request.body = loginData(config.login);
  request.readBody = true;
  HttpResult result = exchange(config, std::move(request), stage);
  if (!result.error.empty()) {
    stage.error = std::move(result.error);
    return {};
  }
  stage.answered = true;
  stage.httpStatus = result.response.status;
  loginConnection = std::move(result.response.connection);
  LoginResult loginResult = decodeLoginResult(result.response.body);
  stage.ok = !loginResult.token.empty();
  if (!stage.ok)
    stage.error = formatText("answered HTTP %d without a token", result.response.status);
  return std::move(loginResult.token);
}

}  // namespace

StagesOutcome runConnectionStages(const RunConfig& config, RunReport& report) {
  report.runBegun();
  StagesOutcome outcome;
  RunRecord& record = outcome.record;

  report.stageBegun(RunStage::health);
  checkHealth(config, record.health);
  report.stageEnded(RunStage::health, record.health);
  if (cut(config, RunStage::health, record, report) || !record.health.ok) return outcome;

  report.stageBegun(RunStage::login);
  std::string token = logIn(config, outcome.loginConnection, record.login);
  report.stageEnded(RunStage::login, record.login);
  if (cut(config, RunStage::login, record, report)) return outcome;

  report.stageBegun(RunStage::connect);
  FeedEndpoint endpoint{config.host, config.port, std::string(kFeedPath)};
  // The token goes in exactly as received; openFeed refuses bytes that
  // cannot stand in a request target.
  if (!token.empty()) endpoint.target += "?" + std::string(kFeedTokenQuery) + token;
  const FeedDialer dialer{config.handshakeTimeout, runDeadline(config), config.keepalive,
                          config.cancelFd};
  FeedOpening opening;
  {
    StageTimer timer(record.connect);
    opening = openFeed(endpoint, dialer);
  }
  outcome.feedOpenedAt = Clock::now();
  outcome.conn = std::move(opening.conn);
  record.connect.ok = outcome.conn != nullptr;
  record.connect.error = std::move(opening.error);
  report.stageEnded(RunStage::connect, record.connect);
  if (!outcome.conn) cut(config, RunStage::connect, record, report);
  return outcome;
}

}  // namespace quotecheck
