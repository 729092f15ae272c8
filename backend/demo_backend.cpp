#include "demo_backend.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "net/backend_contract.hpp"
#include "price_script.hpp"
#include "quote_engine.hpp"
#include "request_target.hpp"
#include "stand_in_backend.hpp"
#include "tick_json.hpp"
#include "tick_store.hpp"

namespace quotecheck::backend {

struct DemoState {
  ~DemoState();

  DemoOptions options;
  TokenRegistry tokens;
  TickStore store;     // the market thread's
  QuoteEngine engine;  // the market thread's
  PriceScript script;  // the market thread's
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

HttpAnswer silence() {
  HttpAnswer answer;
  answer.silent = true;
  return answer;
}

HttpAnswer login(DemoState& demo, const RecordedRequest& request) {
  if (request.method != "POST") {
    HttpAnswer answer = jsonError(405, "method not allowed");
    answer.headers = {{"Allow", "POST"}};
    return answer;
  }
  switch (demo.options.scenario) {
    case Scenario::LoginSilent:
      return silence();
    case Scenario::LoginDown:
      return jsonError(500, "login service unavailable");
    case Scenario::LoginRejected:
      return jsonError(401, "invalid credentials");
    default:
      break;
  }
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
  IssuedToken issued = randomToken();
  if (issued.error) return jsonError(500, "cannot issue a token");
  rememberToken(demo.tokens, issued.token);
  return httpAnswer(200, boost::json::serialize(boost::json::object{{"token", issued.token}}));
}

HttpAnswer answer(DemoState& demo, const RecordedRequest& request) {
  std::string_view path = targetPath(request.target);
  if (path == kHealthPath)
    return demo.options.scenario == Scenario::HealthSilent ? silence()
                                                           : httpAnswer(200, R"({"status":"ok"})");
  if (path == kLoginPath) return login(demo, request);
  return jsonError(404, "not found");
}

int priceDecimals(const QuoteEngine& engine, const std::string& symbol) {
  for (const QuoteWalk& walk : engine.walks)
    if (walk.spec.symbol == symbol) return walk.spec.decimals;
  return 5;
}

void reportStoreError(std::string& last, const BackendError& error) {
  if (error && error.text != last)
    std::fprintf(stderr, "quotecheck-backend: %s\n", error.text.c_str());
  last = error.text;
}

// The market: moves every symbol `rate` times a second, publishes what the
// throttle lets through and stores the XAUUSD ticks.
// The date the file of a write at `now` is named after.
std::string fileDate(const DemoState& demo, std::time_t now) {
  return demo.options.day.empty() ? localDate(now) : demo.options.day;
}

void runMarket(DemoState& demo) {
  auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / demo.options.rate));
  auto next = std::chrono::steady_clock::now();
  const auto opened = next;
  bool malformed = demo.options.scenario == Scenario::MalformedTick;
  bool milliseconds = demo.options.scenario == Scenario::MillisecondTicks;
  // Quotes that reach the backend, and its file, but none of its clients.
  bool silentFeed = demo.options.scenario == Scenario::SilentFeedWithTicks;
  std::string lastError;
  for (;;) {
    std::int64_t now = std::time(nullptr);
    // What a backend with its clock ahead, or one stamping milliseconds, sends.
    std::int64_t stamp = milliseconds ? now * 1000 : now + demo.options.ahead.count();
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count() *
        demo.options.timeScale;
    for (const MarketTick& tick : scriptedQuotes(demo.script, demo.engine, elapsed, stamp)) {
      int decimals = priceDecimals(demo.engine, tick.Symbol);
      std::string json = tickJson(tick, decimals);
      bool gold = tick.Symbol == "XAUUSD";
      if (gold) reportStoreError(lastError, appendTick(demo.store, json, fileDate(demo, now)));
      if (silentFeed) continue;
      publishFeed(demo.server,
                  malformed && gold ? tickJson(tick, decimals, BidForm::Text) : std::move(json));
    }
    // One rewrite per move of the market, however many ticks it made.
    reportStoreError(lastError, flushTickStore(demo.store));
    next += interval;
    std::unique_lock lock(demo.mutex);
    if (demo.wake.wait_until(lock, next, [&] { return demo.stopping; })) break;
  }
  reportStoreError(lastError, flushTickStore(demo.store));
}

// Today's file as a market that closed hours ago left it: the engine's ticks,
// one every half minute, the latest three hours old (never before midnight).
// Just after midnight the day so far may give no tick past the throttle: the
// walk then moves at midnight until one passes, so the file always holds one.
BackendError writeStaleDay(DemoState& demo, std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  std::int64_t midnight = now - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  std::int64_t first = std::max<std::int64_t>(midnight, now - 3 * 3600 - 20 * 30);
  bool written = false;
  auto writeGold = [&](std::int64_t at) -> BackendError {
    for (const MarketTick& tick : nextQuotes(demo.engine, at)) {
      if (tick.Symbol != "XAUUSD") continue;
      if (BackendError error = appendTick(demo.store, tickJson(tick, 2), fileDate(demo, now)))
        return error;
      written = true;
    }
    return {};
  };
  for (std::int64_t at = first; at <= first + 20 * 30 && at <= now; at += 30)
    if (BackendError error = writeGold(at)) return error;
  for (int move = 0; !written && move < 10000; ++move)
    if (BackendError error = writeGold(first)) return error;
  return flushTickStore(demo.store);
}

// The tick file for today, written before the feed opens, for the scenarios
// that leave the market shut.
BackendError writeTodaysFile(DemoState& demo) {
  std::time_t now = std::time(nullptr);
  if (demo.options.scenario == Scenario::StaleTicks) return writeStaleDay(demo, now);
  if (demo.options.scenario == Scenario::EmptyTickFile)
    return startEmptyDay(demo.store, fileDate(demo, now));
  return {};
}

void shutDown(DemoState& demo) {
  {
    std::lock_guard lock(demo.mutex);
    demo.stopping = true;
  }
  demo.wake.notify_all();
  if (demo.market.joinable()) demo.market.join();
  stopStandIn(demo.server);
}

}  // namespace

DemoState::~DemoState() {
  shutDown(*this);
}

DemoStart startDemo(DemoOptions options) {
  auto demo = std::make_shared<DemoState>();
  demo->options = std::move(options);
  const DemoOptions& o = demo->options;
  // Stale ticks need a throttle that lets XAUUSD through, whatever the scenario.
  demo->engine = makeQuoteEngine({.xauusdStep = o.step,
                                  .xauusd = o.scenario != Scenario::NoXauusd,
                                  .coarse = o.scenario == Scenario::CoarseThrottle,
                                  .seed = o.seed});
  demo->script.config = {.scenario = o.scenario,
                         .frozenAfter = std::chrono::duration<double>(o.after).count(),
                         .spikeEvery = o.spikeEvery,
                         .spreadTimes = static_cast<double>(o.spreadTimes),
                         .spreadAfter = static_cast<double>(o.spreadAfter.count())};

  StandInConfig config;
  config.port = o.port;
  config.keepRecords = false;
  DemoState* d = demo.get();  // the server is stopped before the state goes
  config.http = [d](const RecordedRequest& request) { return answer(*d, request); };
  config.feed.live = true;
  config.feed.acceptToken = [d](std::string_view token) { return knownToken(d->tokens, token); };
  if (o.scenario == Scenario::FeedRefused) config.feed.refuseStatus = 503;
  if (o.scenario == Scenario::DropAfter) config.feed.dropAfter = o.after;
  if (o.scenario == Scenario::CloseAfter) config.feed.closeAfter = o.after;
  if (o.scenario == Scenario::Flap) config.feed.flapEvery = o.after;
  if (o.scenario == Scenario::Flood) {
    config.feed.floodCount = o.floodTicks;
    config.feed.closeAfterFlood = true;  // so each reader ends with its last tick
    config.feed.flood = [](std::uint64_t i) {
      return tickJson(floodQuote(i, std::time(nullptr)), 2);
    };
  }
  StandInStart start = startStandIn(std::move(config));
  if (start.error) return {{}, start.error};
  demo->server = start.backend;
  // Only once the port is ours: a second backend started by mistake must not
  // touch the running one's files. On failure the state's destructor stops
  // the server.
  if (BackendError error = openTickStore(demo->store, o.root)) return {{}, error};
  if (BackendError error = writeTodaysFile(*demo)) return {{}, error};
  if (marketRuns(o.scenario)) demo->market = std::thread(runMarket, std::ref(*demo));
  std::uint16_t port = start.backend.port;
  return {{std::move(demo), port}, {}};
}

void stopDemo(DemoBackend& backend) {
  if (backend.state) shutDown(*backend.state);
}

}  // namespace quotecheck::backend
