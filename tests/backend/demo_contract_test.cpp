// The demo backend as the checker meets it: a running backend on an ephemeral
// port with a temporary root, driven by real HTTP and WebSocket clients.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "demo_backend.hpp"
#include "json/tick_decode.hpp"
#include "support/backend_clients.hpp"
#include "support/test_backend.hpp"
#include "support/tick_list_whole.hpp"
#include "tick_store.hpp"

namespace quotecheck::backend {
namespace {

using namespace clients;
namespace fs = std::filesystem;

const std::string kGoodLogin = R"({"account_number":"demo-user","password":"tulipfox"})";

struct Demo {
  explicit Demo(DemoOptions options = {}) {
    char pattern[] = "/tmp/quotecheck-demo-XXXXXX";
    root = ::mkdtemp(pattern);
    options.port = 0;
    options.root = root;
    options.seed = 11;
    // The file below is named after the test's day, whatever the date now.
    options.day = testDay();
    if (options.rate == DemoOptions{}.rate) options.rate = 50;
    step = options.step;
    DemoStart start = startDemo(options);
    EXPECT_EQ(start.error.text, "");
    backend = start.backend;
  }
  ~Demo() {
    stopDemo(backend);
    fs::remove_all(root);
  }
  std::uint16_t port() const { return backend.port; }
  fs::path tickDirectory() const { return root / "data/ticks/XAUUSD"; }

  std::string login(const std::string& body = kGoodLogin) {
    HttpReply r = exchange(port(), request("POST", "/api/v1/login", body));
    EXPECT_FALSE(r.ec) << r.ec.message();
    EXPECT_EQ(r.status, 200u) << r.body;
    std::string_view text = r.body;
    auto at = text.find(R"("token":")");
    if (at == std::string_view::npos) return {};
    text.remove_prefix(at + 9);
    return std::string(text.substr(0, text.find('"')));
  }

  fs::path root;
  double step = 0;
  DemoBackend backend;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<MarketTick> readTicks(WsClient& client, std::size_t count, const std::string& symbol) {
  std::vector<MarketTick> ticks;
  while (ticks.size() < count) {
    error_code ec;
    auto [message, isText] = client.read(ec);
    if (ec) {
      ADD_FAILURE() << ec.message();
      break;
    }
    EXPECT_TRUE(isText);
    TickDecode decoded = decodeTick(message);
    EXPECT_EQ(decoded.error, "") << message;
    if (symbol.empty() || decoded.tick.Symbol == symbol) ticks.push_back(decoded.tick);
  }
  return ticks;
}

TEST(DemoContract, HealthAndLogin) {
  Demo demo;
  struct Case {
    const char* name;
    const char* verb;
    std::string target;
    std::string body;
    unsigned status;
    std::string answer;  // empty: a token answer
  } cases[] = {
      {"health", "GET", "/health", "", 200, R"({"status":"ok"})"},
      {"good login", "POST", "/api/v1/login", kGoodLogin, 200, ""},
      {"wrong password", "POST", "/api/v1/login",
       R"({"account_number":"demo-user","password":"tulipfoX"})", 401,
       R"({"error":"invalid credentials"})"},
      {"wrong account", "POST", "/api/v1/login",
       R"({"account_number":"demo","password":"tulipfox"})", 401,
       R"({"error":"invalid credentials"})"},
      {"empty body", "POST", "/api/v1/login", "", 400, R"({"error":"malformed login request"})"},
      {"not json", "POST", "/api/v1/login", "account=demo-user", 400,
       R"({"error":"malformed login request"})"},
      {"an array", "POST", "/api/v1/login", "[]", 400, R"({"error":"malformed login request"})"},
      {"no password", "POST", "/api/v1/login", R"({"account_number":"demo-user"})", 400,
       R"({"error":"malformed login request"})"},
      {"number account", "POST", "/api/v1/login", R"({"account_number":1,"password":"tulipfox"})",
       400, R"({"error":"malformed login request"})"},
      {"trailing text", "POST", "/api/v1/login", kGoodLogin + "x", 400,
       R"({"error":"malformed login request"})"},
      {"login by GET", "GET", "/api/v1/login", "", 405, R"({"error":"method not allowed"})"},
      {"elsewhere", "GET", "/api/v2/login", "", 404, R"({"error":"not found"})"},
  };
  for (const Case& c : cases) {
    HttpReply r = exchange(demo.port(), request(c.verb, c.target, c.body));
    ASSERT_FALSE(r.ec) << c.name << ": " << r.ec.message();
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.header("Content-Type"), "application/json") << c.name;
    if (!c.answer.empty()) {
      EXPECT_EQ(r.body, c.answer) << c.name;
      continue;
    }
    std::string body = r.body;
    ASSERT_EQ(body.size(), 12 + 64u) << body;
    EXPECT_TRUE(body.starts_with(R"({"token":")") && body.ends_with(R"("})")) << body;
    EXPECT_EQ(body.find_first_not_of("0123456789abcdef", 10), 74u) << body;
  }
  EXPECT_NE(demo.login(), demo.login());  // every login gets its own token
}

TEST(DemoContract, FeedNeedsAnIssuedToken) {
  Demo demo;
  std::string token = demo.login();
  std::string other = token;
  other[0] = other[0] == 'a' ? 'b' : 'a';
  struct Case {
    std::string target;
    unsigned status;
  } cases[] = {{"/ws", 401},
               {"/ws?token=", 401},
               {"/ws?token=" + other, 401},
               {"/ws?token=" + token + "&x=1", 401},
               {"/ws?token=" + token, 101}};
  for (const Case& c : cases) {
    WsClient client;
    error_code ec = client.open(demo.port(), c.target);
    EXPECT_EQ(client.status(), c.status) << c.target;
    EXPECT_EQ(!ec, c.status == 101) << c.target << ": " << ec.message();
  }
}

TEST(DemoContract, TicksAreTickRecordsAndTheThrottleHolds) {
  Demo demo;
  WsClient client;
  ASSERT_FALSE(client.open(demo.port(), "/ws?token=" + demo.login()));
  std::vector<MarketTick> all = readTicks(client, 60, "");
  std::vector<MarketTick> gold = readTicks(client, 30, "XAUUSD");
  std::int64_t now = std::time(nullptr);
  for (const MarketTick& tick : all) {
    EXPECT_EQ(tick.Type, "quote");
    EXPECT_FALSE(tick.Symbol.empty());
    EXPECT_FALSE(tick.LP.empty());
    EXPECT_GT(tick.Bid, 0);
    EXPECT_GT(tick.Ask, tick.Bid);
    EXPECT_NEAR(tick.Spread, tick.Ask - tick.Bid, 1e-6);
    EXPECT_LE(std::abs(tick.Timestamp - now), 60);
  }
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](auto& t) { return t.Symbol == "EURUSD"; }));
  for (std::size_t i = 1; i < gold.size(); ++i) {
    EXPECT_GE(std::abs(gold[i].Bid - gold[i - 1].Bid), demo.step - 1e-9) << "tick " << i;
    EXPECT_GE(gold[i].Spread, 0.30 - 1e-9);
    EXPECT_LE(gold[i].Spread, 0.60 + 1e-9);
  }
}

TEST(DemoContract, TickFileIsAlwaysWholeAndHoldsEveryPublishedTick) {
  DemoOptions options;
  options.rate = 400;  // many rewrites while the reader below reads
  Demo demo(options);
  WsClient client;
  ASSERT_FALSE(client.open(demo.port(), "/ws?token=" + demo.login()));
  std::vector<MarketTick> seen = readTicks(client, 5, "XAUUSD");
  const fs::path file = demo.tickDirectory() / (testDay() + ".json");

  // Read the file as the checker does while it is rewritten, and make every
  // read after the first meet a newer version. The market stores a gold tick,
  // publishes it, and rewrites the file before it moves again; at most one
  // gold tick comes from each move, so once the feed has brought the tick
  // after one, the file holds that one. Seen ticks stand in the file one after
  // another from the first seen, so the file index of each is known.
  std::ptrdiff_t first = -1;  // the first seen tick's index in the file
  std::size_t lastCount = 0, versions = 0;
  for (int read = 0; versions < 50; ++read) {
    std::string text = readFile(file);
    TickListDecode list = decodeTickList(text);
    ASSERT_EQ(list.error, "") << "read " << read << ": " << text.size() << " bytes";
    ASSERT_GE(list.ticks.size(), lastCount);
    if (read > 0) {
      ASSERT_GT(list.ticks.size(), lastCount) << "read " << read << " met an old version";
      ++versions;
    }
    lastCount = list.ticks.size();
    if (first < 0) {
      auto at = std::find(list.ticks.begin(), list.ticks.end(), seen.front());
      ASSERT_NE(at, list.ticks.end()) << "the first seen tick is not in the file";
      first = at - list.ticks.begin();
    }
    // Wait for the tick after the one at index lastCount: the file holds more
    // then. Meanwhile the file, read again once, is whole and never older.
    // (Once, not at each tick: a whole read per tick of a growing file falls
    // behind a fast feed on a slow machine, and never catches up.)
    bool readBetween = false;
    while (static_cast<std::size_t>(first) + seen.size() < lastCount + 2) {
      std::vector<MarketTick> next = readTicks(client, 1, "XAUUSD");
      ASSERT_EQ(next.size(), 1u);
      seen.push_back(next.front());
      if (std::exchange(readBetween, true)) continue;
      TickListDecode between = decodeTickList(readFile(file));
      ASSERT_EQ(between.error, "") << "between reads " << read << " and " << read + 1;
      ASSERT_GE(between.ticks.size(), lastCount);
    }
  }
  client.drop();
  stopDemo(demo.backend);

  // Nothing half-written or temporary is left, and the ticks seen on the feed
  // stand in the file in the order they came, oldest first.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(demo.tickDirectory()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{file.filename().string()});
  TickListDecode stored = decodeTickList(readFile(file));
  ASSERT_EQ(stored.error, "");
  EXPECT_TRUE(std::is_sorted(stored.ticks.begin(), stored.ticks.end(),
                             [](auto& a, auto& b) { return a.Timestamp < b.Timestamp; }));
  auto at = std::find(stored.ticks.begin(), stored.ticks.end(), seen.front());
  for (const MarketTick& tick : seen) {
    ASSERT_NE(at, stored.ticks.end()) << "feed tick at " << tick.Bid << " missing from the file";
    EXPECT_EQ(*at, tick);
    ++at;
  }
}

TEST(DemoContract, ScenariosBreakWhatTheySay) {
  enum class Expect { LoginFails, FeedRefused, Quiet, NoGold, Dropped, Closed, Flood };
  struct Case {
    const char* name;
    void (*set)(DemoOptions&);
    Expect expect;
    bool noTickFile;
  } cases[] = {
      {"login down", [](DemoOptions& o) { o.scenario = Scenario::LoginDown; }, Expect::LoginFails,
       false},
      {"feed refused", [](DemoOptions& o) { o.scenario = Scenario::FeedRefused; },
       Expect::FeedRefused, false},
      {"market closed", [](DemoOptions& o) { o.scenario = Scenario::MarketClosed; }, Expect::Quiet,
       true},
      {"coarse throttle", [](DemoOptions& o) { o.scenario = Scenario::CoarseThrottle; },
       Expect::Quiet, true},
      {"no xauusd", [](DemoOptions& o) { o.scenario = Scenario::NoXauusd; }, Expect::NoGold, true},
      {"drop after",
       [](DemoOptions& o) {
         o.scenario = Scenario::DropAfter;
         o.after = 200ms;
       },
       Expect::Dropped, false},
      {"close after",
       [](DemoOptions& o) {
         o.scenario = Scenario::CloseAfter;
         o.after = 200ms;
       },
       Expect::Closed, false},
      {"flood",
       [](DemoOptions& o) {
         o.scenario = Scenario::Flood;
         o.floodTicks = 2000;
       },
       Expect::Flood, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoOptions options;
    c.set(options);
    Demo demo(options);
    EXPECT_EQ(exchange(demo.port(), request("GET", "/health")).status, 200u);
    HttpReply login = exchange(demo.port(), request("POST", "/api/v1/login", kGoodLogin));
    if (c.expect == Expect::LoginFails) {
      EXPECT_EQ(login.status, 500u);
      continue;
    }
    std::string token = demo.login();
    WsClient client;
    error_code ec = client.open(demo.port(), "/ws?token=" + token);
    if (c.expect == Expect::FeedRefused) {
      EXPECT_EQ(client.status(), 503u);
      continue;
    }
    ASSERT_FALSE(ec) << ec.message();
    switch (c.expect) {
      case Expect::Quiet: {
        bool timedOut = false;
        client.readWithin(300ms, ec, timedOut);
        EXPECT_TRUE(timedOut);
        break;
      }
      case Expect::NoGold:
        for (const MarketTick& tick : readTicks(client, 40, "")) EXPECT_NE(tick.Symbol, "XAUUSD");
        break;
      case Expect::Dropped:
      case Expect::Closed:
        while (!ec) client.read(ec);
        if (c.expect == Expect::Dropped) {
          EXPECT_EQ(ec, eofError()) << ec.message();
        } else {
          EXPECT_EQ(ec, closedError()) << ec.message();
          EXPECT_EQ(client.closeCode(), 1001);
        }
        break;
      case Expect::Flood: {
        EXPECT_EQ(readTicks(client, 2000, "XAUUSD").size(), 2000u);
        client.read(ec);  // the flood is all there is, then the close frame
        EXPECT_EQ(ec, closedError()) << ec.message();
        EXPECT_EQ(client.closeCode(), 1000);
        break;
      }
      default:
        break;
    }
    client.drop();
    stopDemo(demo.backend);
    if (c.noTickFile) {
      EXPECT_TRUE(fs::is_empty(demo.tickDirectory()));
    }
  }
}

TEST(DemoContract, PortInUseIsReported) {
  Demo first;
  DemoOptions options;
  options.port = first.port();
  options.root = first.root;
  DemoStart second = startDemo(options);
  EXPECT_TRUE(second.error.portInUse());
  EXPECT_NE(second.error.text, "");
}

}  // namespace
}  // namespace quotecheck::backend
