// The stand-in backend driven by real Beast clients on an ephemeral port.
#include "stand_in_backend.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/backend_clients.hpp"

namespace quotecheck::backend {
namespace {

using namespace clients;

// A value of type T with some fields set, the others left at their defaults.
template <class T, class F>
T with(F&& set) {
  T value;
  set(value);
  return value;
}

StandInConfig feedScript(std::vector<FeedAction> script) {
  StandInConfig config;
  config.feed.script = std::move(script);
  return config;
}

// Owns a running stand-in and stops it whatever the test does.
struct Running {
  explicit Running(StandInConfig config) {
    auto [b, error] = startStandIn(std::move(config));
    EXPECT_EQ(error.text, "");
    backend = std::move(b);
  }
  ~Running() { stopStandIn(backend); }
  StandInBackend backend;
};

TEST(StandInHttp, DefaultAnswersAndTheRecordOfWhatArrived) {
  Running server({});
  struct Case {
    const char* verb;
    std::string target;
    std::string body;
    unsigned status;
    std::string answer;
  } cases[] = {
      {"GET", "/health", "", 200, R"({"status":"ok"})"},
      {"POST", "/api/v1/login", R"({"account_number":"a","password":"b"})", 200,
       R"({"token":"test-token"})"},
      {"GET", "/elsewhere?x=1", "", 404, R"({"error":"not found"})"},
  };
  for (const Case& c : cases) {
    auto req = request(c.verb, c.target, c.body);
    req.headers = {{"X-First", "1"}, {"X-Second", "2"}};
    HttpReply r = exchange(server.backend.port, req);
    ASSERT_FALSE(r.ec) << c.target << ": " << r.ec.message();
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.answer) << c.target;
    EXPECT_EQ(r.header("Content-Type"), "application/json");
  }
  auto recorded = recordedRequests(server.backend);
  ASSERT_EQ(recorded.size(), std::size(cases));
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    EXPECT_EQ(recorded[i].method, std::string(cases[i].verb));
    EXPECT_EQ(recorded[i].target, cases[i].target);
    EXPECT_EQ(recorded[i].body, cases[i].body);
    // Arrival order: the headers the client set, in the order it set them.
    std::vector<std::string> names;
    for (const auto& [name, value] : recorded[i].headers) names.push_back(name);
    auto first = std::find(names.begin(), names.end(), "X-First");
    ASSERT_NE(first, names.end());
    ASSERT_NE(first + 1, names.end());
    EXPECT_EQ(*(first + 1), "X-Second");
  }
}

TEST(StandInHttp, ScriptedAnswerCarriesRedirectHeaders) {
  StandInConfig config;
  config.http = [](const RecordedRequest& r) -> HttpAnswer {
    if (r.target == "/api/v1/login")
      return with<HttpAnswer>([](HttpAnswer& a) {
        a.status = 302;
        a.contentType = "";
        a.headers = {{"Location", "/next"}};
      });
    return httpAnswer(500, "broken", "text/plain");
  };
  Running server(std::move(config));

  HttpReply redirect = exchange(server.backend.port, request("POST", "/api/v1/login", "{}"));
  ASSERT_FALSE(redirect.ec) << redirect.ec.message();
  EXPECT_EQ(redirect.status, 302u);
  EXPECT_EQ(redirect.header("Location"), "/next");
  EXPECT_EQ(redirect.count("Content-Type"), 0u);

  HttpReply broken = exchange(server.backend.port, request("GET", "/health"));
  ASSERT_FALSE(broken.ec) << broken.ec.message();
  EXPECT_EQ(broken.status, 500u);
  EXPECT_EQ(broken.body, "broken");
  EXPECT_EQ(broken.header("Content-Type"), "text/plain");
}

TEST(StandInHttp, AnswersThatNeverComeWhole) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    bool accept;
    std::chrono::milliseconds deadline;
    error_code expected;
  } cases[] = {
      {"silent", with<HttpAnswer>([](auto& a) { a.silent = true; }), true, 200ms, timeoutError()},
      {"drip", with<HttpAnswer>([](auto& a) { a.body.assign(60, 'x'), a.drip = 20ms; }), true,
       200ms, timeoutError()},
      {"dropped", with<HttpAnswer>([](auto& a) { a.dropWithoutAnswer = true; }), true, 5s,
       endOfStreamError()},
      {"never accepted", {}, false, 200ms, timeoutError()},
  };
  for (const Case& c : cases) {
    StandInConfig config;
    config.acceptConnections = c.accept;
    config.http = [answer = c.answer](const RecordedRequest&) { return answer; };
    Running server(std::move(config));
    HttpReply r = exchange(server.backend.port, request("GET", "/health"), c.deadline);
    EXPECT_EQ(r.ec, c.expected) << c.name << ": " << r.ec.message();
    EXPECT_EQ(recordedRequests(server.backend).size(), c.accept ? 1u : 0u) << c.name;
    // Leaving the scope stops the server even with the connection silent or
    // mid-drip; a hang here fails the test by its timeout.
  }
}

TEST(StandInHttp, DripDeliversTheWholeAnswer) {
  StandInConfig config;
  config.http = [](const RecordedRequest&) {
    HttpAnswer answer = httpAnswer(201, R"({"token":"slow"})");
    answer.drip = 2ms;
    return answer;
  };
  Running server(std::move(config));
  HttpReply r = exchange(server.backend.port, request("GET", "/health"), 20s);
  ASSERT_FALSE(r.ec) << r.ec.message();
  EXPECT_EQ(r.status, 201u);
  EXPECT_EQ(r.body, R"({"token":"slow"})");
}

TEST(StandInFeed, RefusedUpgradesAnswerWithTheirStatus) {
  struct Case {
    const char* name;
    FeedBehaviour feed;
    std::string target;
    unsigned status;  // 101 when the upgrade goes through
  } cases[] = {
      {"refused", with<FeedBehaviour>([](auto& f) { f.refuseStatus = 503; }), "/ws", 503},
      {"no token", with<FeedBehaviour>([](auto& f) { f.acceptToken = onlyToken("t0k&en"); }), "/ws",
       401},
      {"wrong token", with<FeedBehaviour>([](auto& f) { f.acceptToken = onlyToken("t0k&en"); }),
       "/ws?token=t0k", 401},
      {"right token", with<FeedBehaviour>([](auto& f) { f.acceptToken = onlyToken("t0k&en"); }),
       "/ws?token=t0k&en", 101},
  };
  for (const Case& c : cases) {
    Running server(with<StandInConfig>([&](auto& s) { s.feed = c.feed; }));
    WsClient client;
    error_code ec = client.open(server.backend.port, c.target);
    EXPECT_EQ(client.status(), c.status) << c.name;
    EXPECT_EQ(!ec, c.status == 101) << c.name << ": " << ec.message();
    if (!ec) client.drop();
    ASSERT_TRUE(waitForFeeds(
        server.backend, [](auto& f) { return f.size() == 1 && f[0].ended; }, 10s))
        << c.name;
    auto feeds = feedRecords(server.backend);
    EXPECT_EQ(feeds[0].target, c.target) << c.name;
    EXPECT_EQ(feeds[0].upgraded, c.status == 101) << c.name;
    auto requests = recordedRequests(server.backend);
    ASSERT_EQ(requests.size(), 1u) << c.name;
    EXPECT_EQ(requests[0].target, c.target) << c.name;
  }
}

TEST(StandInFeed, RawHandshakeAnswerFailsTheOpening) {
  Running server(
      with<StandInConfig>([](auto& s) { s.feed.rawHandshakeAnswer = "garbage\r\n\r\n"; }));
  WsClient client;
  EXPECT_TRUE(client.open(server.backend.port, "/ws"));
}

TEST(StandInFeed, ScriptedMessagesAndCloseFrameReachTheClient) {
  const std::string reason(123, 'r');
  Running server(feedScript({text(R"({"symbol":"XAUUSD"})"), text("abcdefghij", 4),
                             binary(std::string("\x00\x01\x02", 3)),
                             text(std::string(1 << 20, 'm'), 10000), closeFrame(4001, reason)}));
  WsClient client;
  ASSERT_FALSE(client.open(server.backend.port, "/ws"));
  struct Expected {
    std::string data;
    bool text;
  } expected[] = {{R"({"symbol":"XAUUSD"})", true},
                  {"abcdefghij", true},
                  {std::string("\x00\x01\x02", 3), false},
                  {std::string(1 << 20, 'm'), true}};
  for (const Expected& e : expected) {
    error_code ec;
    auto [data, isText] = client.read(ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(data, e.data);
    EXPECT_EQ(isText, e.text);
  }
  error_code ec;
  client.read(ec);
  EXPECT_EQ(ec, closedError());
  EXPECT_EQ(client.closeCode(), 4001);
  EXPECT_EQ(client.closeReason(), reason);
  // Beast answered the close for the client; the server saw that answer.
  ASSERT_TRUE(waitForFeeds(
      server.backend, [](auto& f) { return f.size() == 1 && f[0].ended; }, 10s));
  auto feed = feedRecords(server.backend)[0];
  EXPECT_TRUE(feed.closeFrameReceived);
  EXPECT_EQ(feed.closeCodeReceived, 4001);
}

TEST(StandInFeed, PongsAndTheClientsCloseAreRecorded) {
  Running server(feedScript({ping("p1"), ping(""), text("after pings")}));
  WsClient client;
  ASSERT_FALSE(client.open(server.backend.port, "/ws"));
  error_code ec;
  EXPECT_EQ(client.read(ec).first, "after pings");  // answers both pings on the way
  ASSERT_FALSE(ec) << ec.message();
  ec = client.close(1000, "done");
  EXPECT_FALSE(ec) << ec.message();
  ASSERT_TRUE(waitForFeeds(
      server.backend, [](auto& f) { return f.size() == 1 && f[0].ended; }, 10s));
  auto feed = feedRecords(server.backend)[0];
  EXPECT_TRUE(feed.upgraded);
  EXPECT_EQ(feed.pongs, (std::vector<std::string>{"p1", ""}));
  EXPECT_TRUE(feed.closeFrameReceived);
  EXPECT_EQ(feed.closeCodeReceived, 1000);
  EXPECT_EQ(feed.closeReasonReceived, "done");
}

TEST(StandInFeed, ClientDroppingTcpIsRecordedWithoutCloseFrame) {
  Running server(feedScript({text("one")}));
  WsClient client;
  ASSERT_FALSE(client.open(server.backend.port, "/ws?token=abc"));
  error_code ec;
  EXPECT_EQ(client.read(ec).first, "one");
  client.drop();
  ASSERT_TRUE(waitForFeeds(
      server.backend, [](auto& f) { return f.size() == 1 && f[0].ended; }, 10s));
  auto feed = feedRecords(server.backend)[0];
  EXPECT_EQ(feed.target, "/ws?token=abc");
  EXPECT_TRUE(feed.upgraded);
  EXPECT_FALSE(feed.closeFrameReceived);
}

TEST(StandInFeed, BrokenStreamsReachTheClientAsErrors) {
  struct Case {
    const char* name;
    std::vector<FeedAction> script;
    error_code expected;
  } cases[] = {
      {"drop", {text("x"), drop()}, eofError()},
      {"reset",
       {text("x"), raw(serverFrame(0x1, "half a frame").substr(0, 6)), reset()},
       resetError()},
      {"invalid utf-8", {text("x"), text("\xff\xfe")}, badPayloadError()},
      {"raw close with a long reason",
       {text("x"), raw(serverFrame(0x8, "\x03\xe8" + std::string(124, 'r')))},
       badControlSizeError()},
  };
  for (const Case& c : cases) {
    Running server(feedScript(c.script));
    WsClient client;
    ASSERT_FALSE(client.open(server.backend.port, "/ws")) << c.name;
    error_code ec;
    EXPECT_EQ(client.read(ec).first, "x") << c.name;
    client.read(ec);
    EXPECT_EQ(ec, c.expected) << c.name << ": " << ec.message();
  }
}

TEST(StandInFeed, StopReturnsWithFeedsPausedOrUnread) {
  // A long pause and a 64 MiB message nobody reads: stopping must not wait
  // for either.
  for (auto script : {std::vector<FeedAction>{pause(1h)},
                      std::vector<FeedAction>{text(std::string(64 << 20, 'z'))}}) {
    Running server(feedScript(script));
    WsClient client;
    ASSERT_FALSE(client.open(server.backend.port, "/ws"));
    ASSERT_TRUE(waitForFeeds(
        server.backend, [](auto& f) { return f.size() == 1 && f[0].upgraded; }, 10s));
    stopStandIn(server.backend);
    stopStandIn(server.backend);  // a second stop is harmless
    EXPECT_TRUE(feedRecords(server.backend)[0].ended);
  }
}

TEST(StandInFeed, LargeMessageArrivesWhole) {
  std::string big(64 << 20, 'g');
  big.front() = '[';
  big.back() = ']';
  Running server(feedScript({text(big)}));
  WsClient client;
  ASSERT_FALSE(client.open(server.backend.port, "/ws"));
  client.readAnyLength();
  error_code ec;
  auto [data, isText] = client.read(ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_TRUE(data == big);
}

StandInConfig liveConfig() {
  StandInConfig config;
  config.feed.live = true;
  config.feed.acceptToken = onlyToken("good");
  return config;
}

bool upgradedCount(const std::vector<FeedRecord>& feeds, std::size_t n) {
  return std::count_if(feeds.begin(), feeds.end(), [](auto& f) { return f.upgraded; }) ==
         static_cast<std::ptrdiff_t>(n);
}

TEST(StandInLive, PublishedMessagesReachEveryClientInOrder) {
  Running server(liveConfig());
  WsClient stranger, first, second;
  EXPECT_TRUE(stranger.open(server.backend.port, "/ws?token=bad"));
  EXPECT_EQ(stranger.status(), 401u);
  ASSERT_FALSE(first.open(server.backend.port, "/ws?token=good"));
  ASSERT_FALSE(second.open(server.backend.port, "/ws?token=good"));
  ASSERT_TRUE(waitForFeeds(
      server.backend, [](auto& f) { return upgradedCount(f, 2); }, 10s));

  for (int i = 0; i < 10; ++i) publishFeed(server.backend, "m" + std::to_string(i));
  for (WsClient* client : {&first, &second}) {
    for (int i = 0; i < 10; ++i) {
      error_code ec;
      auto [data, isText] = client->read(ec);
      ASSERT_FALSE(ec) << ec.message();
      EXPECT_EQ(data, "m" + std::to_string(i));
      EXPECT_TRUE(isText);
    }
  }
  // One client leaving does not disturb the other.
  first.drop();
  ASSERT_TRUE(waitForFeeds(
      server.backend, [](auto& f) { return f.size() == 3 && f[1].ended && !f[2].ended; }, 10s));
  publishFeed(server.backend, "after");
  error_code ec;
  EXPECT_EQ(second.read(ec).first, "after");
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_FALSE(feedRecords(server.backend)[1].closeFrameReceived);
}

TEST(StandInLive, PublishingWhileClientsUpgradeKeepsFramesWhole) {
  Running server(liveConfig());
  std::atomic<bool> publishing{true};
  std::thread publisher([&] {
    // Paced, so that no client falls far enough behind to be dropped.
    for (int n = 0; publishing; ++n) {
      publishFeed(server.backend, "tick " + std::to_string(n));
      std::this_thread::sleep_for(50us);
    }
  });
  for (int c = 0; c < 20; ++c) {
    WsClient client;
    ASSERT_FALSE(client.open(server.backend.port, "/ws?token=good"));
    for (int i = 0; i < 5; ++i) {
      error_code ec;
      auto [data, isText] = client.read(ec);
      ASSERT_FALSE(ec) << "client " << c << ": " << ec.message();
      EXPECT_TRUE(data.starts_with("tick ")) << data;
    }
  }
  publishing = false;
  publisher.join();
}

TEST(StandInLive, FloodThenTheConnectionStaysOpen) {
  StandInConfig config = liveConfig();
  config.feed.floodCount = 5000;
  config.feed.flood = [](std::uint64_t i) { return "f" + std::to_string(i); };
  Running server(std::move(config));
  WsClient client;
  ASSERT_FALSE(client.open(server.backend.port, "/ws?token=good"));
  for (int i = 0; i < 5000; ++i) {
    error_code ec;
    auto [data, isText] = client.read(ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ(data, "f" + std::to_string(i));
  }
  // Still open: a published message follows the flood, and a close
  // handshake from the client is recorded.
  publishFeed(server.backend, "later");
  error_code ec;
  EXPECT_EQ(client.read(ec).first, "later");
  ec = client.close(1000);
  EXPECT_FALSE(ec) << ec.message();
  ASSERT_TRUE(waitForFeeds(
      server.backend, [](auto& f) { return f.size() == 1 && f[0].ended; }, 10s));
  EXPECT_TRUE(feedRecords(server.backend)[0].closeFrameReceived);
}

TEST(StandInLive, TimedDropAndCloseEndTheFeed) {
  struct Case {
    const char* name;
    bool drop;
    error_code expected;
  } cases[] = {{"drop", true, eofError()}, {"close", false, closedError()}};
  for (const Case& c : cases) {
    StandInConfig config = liveConfig();
    (c.drop ? config.feed.dropAfter : config.feed.closeAfter) = 50ms;
    Running server(std::move(config));
    WsClient client;
    ASSERT_FALSE(client.open(server.backend.port, "/ws?token=good")) << c.name;
    error_code ec;
    client.read(ec);
    EXPECT_EQ(ec, c.expected) << c.name << ": " << ec.message();
    if (!c.drop) {
      EXPECT_EQ(client.closeCode(), 1001);
    }
  }
}

TEST(StandIn, PortInUseIsAnError) {
  Running first({});
  StandInStart second =
      startStandIn(with<StandInConfig>([&](auto& s) { s.port = first.backend.port; }));
  EXPECT_NE(second.error.text, "");
  EXPECT_TRUE(second.error.portInUse()) << second.error.code.message();
  stopStandIn(second.backend);
}

}  // namespace
}  // namespace quotecheck::backend
