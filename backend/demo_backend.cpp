#include "demo_backend.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "quote_engine.hpp"
#include "tick_json.hpp"
#include "tick_store.hpp"

namespace quotecheck::backend {

struct DemoState {
  ~DemoState();

  DemoOptions options;
  TokenRegistry tokens;
  TickStore store;     // the market thread's
  QuoteEngine engine;  // the market thread's
  StandInBackend server;
  std::thread market;
  std::mutex mutex;  // guards `stopping`
  std::condition_variable wake;
  bool stopping = false;
};

namespace {

HttpAnswer jsonError(int status, std::string_view message) {
  return httpAnswer(status, boost::json::serialize(boost::json::object{{"error", message}}));
}

HttpAnswer login(DemoState& demo, const RecordedRequest& request) {
  if (request.method != "POST") {
    HttpAnswer answer = jsonError(405, "method not allowed");
    answer.headers = {{"Allow", "POST"}};
    return answer;
  }
  if (demo.options.loginDown) return jsonError(500, "login service unavailable");
  boost::system::error_code ec;
  boost::json::value body = boost::json::parse(request.body, ec);
  const boost::json::object* fields = !ec ? body.if_object() : nullptr;
  const boost::json::value* account = fields ? fields->if_contains("account_number") : nullptr;
  const boost::json::value* password = fields ? fields->if_contains("password") : nullptr;
  if (!account || !password || !account->is_string() || !password->is_string())
    return jsonError(400, "malformed login request");
  // Both compared in full, whatever the first one gave.
  bool accountOk = sameSecret(account->get_string(), demo.options.credentials.account);
  bool passwordOk = sameSecret(password->get_string(), demo.options.credentials.password);
  if (!(accountOk & passwordOk)) return jsonError(401, "invalid credentials");
  auto [token, error] = randomToken();
  if (!error.empty()) return jsonError(500, "cannot issue a token");
  rememberToken(demo.tokens, token);
  return httpAnswer(200, boost::json::serialize(boost::json::object{{"token", token}}));
}

HttpAnswer answer(DemoState& demo, const RecordedRequest& request) {
  std::string_view path = request.target;
  path = path.substr(0, path.find('?'));
  if (path == "/health") return httpAnswer(200, R"({"status":"ok"})");
  if (path == "/api/v1/login") return login(demo, request);
  return jsonError(404, "not found");
}

int priceDecimals(const QuoteEngine& engine, const std::string& symbol) {
  for (const QuoteWalk& walk : engine.walks)
    if (walk.spec.symbol == symbol) return walk.spec.decimals;
  return 5;
}

void reportStoreError(std::string& last, const std::string& error) {
  if (!error.empty() && error != last)
    std::fprintf(stderr, "quotecheck-backend: %s\n", error.c_str());
  last = error;
}

// The market: moves every symbol `rate` times a second, publishes what the
// throttle lets through and stores the XAUUSD ticks.
void runMarket(DemoState& demo) {
  auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / demo.options.rate));
  auto next = std::chrono::steady_clock::now();
  std::string lastError;
  for (;;) {
    std::int64_t now = std::time(nullptr);
    for (const MarketTick& tick : nextQuotes(demo.engine, now)) {
      std::string json = tickJson(tick, priceDecimals(demo.engine, tick.Symbol));
      if (tick.Symbol == "XAUUSD")
        reportStoreError(lastError, appendTick(demo.store, json, localDate(now)));
      publishFeed(demo.server, std::move(json));
    }
    // One rewrite per move of the market, however many ticks it made.
    reportStoreError(lastError, flushTickStore(demo.store));
    next += interval;
    std::unique_lock lock(demo.mutex);
    if (demo.wake.wait_until(lock, next, [&] { return demo.stopping; })) break;
  }
  reportStoreError(lastError, flushTickStore(demo.store));
}

}  // namespace

DemoState::~DemoState() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  if (market.joinable()) market.join();
  stopStandIn(server);
}

DemoStart startDemo(DemoOptions options) {
  auto demo = std::make_shared<DemoState>();
  demo->options = std::move(options);
  const DemoOptions& o = demo->options;
  demo->engine = makeQuoteEngine(
      {.xauusdStep = o.step, .xauusd = !o.noXauusd, .coarse = o.coarseThrottle, .seed = o.seed});

  StandInConfig config;
  config.port = o.port;
  config.keepRecords = false;
  DemoState* d = demo.get();  // the server is stopped before the state goes
  config.http = [d](const RecordedRequest& request) { return answer(*d, request); };
  config.feed.live = true;
  config.feed.acceptToken = [d](std::string_view token) { return knownToken(d->tokens, token); };
  if (o.feedRefused) config.feed.refuseStatus = 503;
  config.feed.dropAfter = o.dropAfter;
  config.feed.closeAfter = o.closeAfter;
  if (o.flood > 0) {
    config.feed.floodCount = o.flood;
    config.feed.closeAfterFlood = true;  // so each reader ends with its last tick
    config.feed.flood = [](std::uint64_t i) {
      return tickJson(floodQuote(i, std::time(nullptr)), 2);
    };
  }
  StandInStart start = startStandInDetailed(std::move(config));
  if (!start.error.empty()) return {{}, start.error, start.code == std::errc::address_in_use};
  demo->server = start.backend;
  // Only once the port is ours: a second backend started by mistake must not
  // touch the running one's files.
  if (std::string error = openTickStore(demo->store, o.root); !error.empty())
    return {{}, error, false};  // the state's destructor stops the server
  if (!o.marketClosed && o.flood == 0) demo->market = std::thread(runMarket, std::ref(*demo));
  std::uint16_t port = start.backend.port;
  return {{std::move(demo), port}, {}, false};
}

void stopDemo(DemoBackend& backend) {
  if (!backend.state) return;
  DemoState& demo = *backend.state;
  {
    std::lock_guard lock(demo.mutex);
    demo.stopping = true;
  }
  demo.wake.notify_all();
  if (demo.market.joinable()) demo.market.join();
  stopStandIn(demo.server);
}

}  // namespace quotecheck::backend
