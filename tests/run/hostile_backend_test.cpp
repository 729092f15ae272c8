// Broken and hostile backends: each run ends as the program's rules say,
// within its time limits, and never shows the token or the password.
#include <gtest/gtest.h>

#include <fstream>

#include "run/run.hpp"
#include "support/captured_run.hpp"
#include "support/log_capture.hpp"
#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;
using backend::FeedAction;
using Clock = std::chrono::steady_clock;

// One quote for the checked symbol, used as a feed tick and as a tick file entry.
const std::string kGoldTick =
    R"({"type":"quote","symbol":"XAUUSD","bid":2650.45,"ask":2650.95,"spread":0.5,)"
    R"("timestamp":1765771200,"lp":"LMAX"})";

// One run against a backend changed by setUp, with the line prefixes that must appear in order.
struct HostileCase {
  const char* name;
  std::function<void(backend::StandInConfig&)> setUp;
  std::vector<std::string> expectedInOrder;  // texts of entries, each found after the previous
  // -1 skips the count; any other value is the number of lines starting with the tick mark.
  std::int64_t ticks = -1;                   // XAUUSD tick lines expected, -1: not checked
};

// The feed accepts only the token that the login hands out, unless setUp changes that. Limits of 2
// s for HTTP and the handshake and a 1.5 s window keep each run short. The whole run must finish
// in under 15 s and exit with 0.
void checkRun(const HostileCase& c, const std::filesystem::path& tickRoot) {
  backend::StandInConfig config;
  config.feed.acceptToken = backend::onlyToken("test-token");
  c.setUp(config);
  TestBackend backend(config);
  RunConfig run = testConfig(backend.server.port, tickRoot);
  run.httpTimeout = 2s;
  run.handshakeTimeout = 2s;
  run.window = 1500ms;
  run.login.password = "tulipfox-secret";

  LogCapture capture;
  auto started = Clock::now();
  ConsoleRun result = runWithConsole(run);
  EXPECT_LT(Clock::now() - started, 15s) << c.name;
  EXPECT_EQ(result.exitStatus, 0) << c.name;

  std::vector<std::string> lines = capture.texts();
  auto at = lines.begin();
  for (const auto& expected : c.expectedInOrder) {
    // Each prefix is searched from just past the previous match, so the lines must appear in that
    // order, with others allowed between them.
    at = std::find_if(at, lines.end(),
                      [&](const std::string& line) { return line.rfind(expected, 0) == 0; });
    ASSERT_NE(at, lines.end()) << c.name << ": no line starting with \"" << expected
                               << "\" in order in:\n"
                               << capture.text();
    ++at;
  }
  std::string all = capture.text();
  if (c.ticks >= 0) {
    std::int64_t tickLines = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("✅ [", 0) == 0;
    });
    EXPECT_EQ(tickLines, c.ticks) << c.name;
  }
  // Neither the token nor the password's prefix may appear anywhere in the output, whatever the
  // case.
  EXPECT_EQ(all.find("test-token"), std::string::npos) << c.name;
  EXPECT_EQ(all.find("tulipfox"), std::string::npos) << c.name;
}

class HostileBackend : public testing::Test {
 protected:
  // Each test gets its own tick directory, which is removed afterwards.
  void SetUp() override { tickRoot = freshDirectory("quotecheck-hostile"); }
  void TearDown() override { std::filesystem::remove_all(tickRoot); }
  std::filesystem::path tickRoot;
};

TEST_F(HostileBackend, BrokenFeedsEndTheRunAsTheRulesSay) {
  // A close frame's payload is the 2-byte status plus the reason, so 123 bytes give 125, the most
  // a control frame may carry; the case with one more byte goes over that.
  std::string reason123(123, 'r');
  std::vector<FeedAction> pings;
  pings.push_back(backend::text(kGoldTick));
  // 1,000 pings sit between two ticks, and both ticks must still be counted.
  for (int i = 0; i < 1000; ++i) pings.push_back(backend::ping(std::to_string(i)));
  pings.push_back(backend::text(kGoldTick));

  const HostileCase cases[] = {
      {"login answered one byte a second",
       [](auto& c) {
         c.http = [](const backend::RecordedRequest& r) {
           if (r.target != "/api/v1/login") return answer(200, "{}");
           backend::HttpAnswer slow = answer(200, R"({"token":"test-token"})");
           // The 22-byte login body at one byte a second runs far past the 2 s limit, so the login
           // counts as not responding.
           slow.drip = 1s;
           return slow;
         };
         // Without a token check, the feed accepts the connection opened without a token.
         c.feed.acceptToken = nullptr;
       },
       {"⚠️  Login endpoint not responding: POST http://127.0.0.1:",
        "   Attempting WebSocket connection without auth...",
        "✅ WebSocket connected successfully"}},
      {"handshake answered with garbage",
       [](auto& c) { c.feed.rawHandshakeAnswer = std::string("\x16\x03\x01garbage\r\n\r\n", 14); },
       {"❌ WebSocket connection failed: ws://127.0.0.1:",
        "📊 Monitoring tick files for XAUUSD updates..."}},
      {"handshake answered with a wrong accept key",
       [](auto& c) {
         c.feed.rawHandshakeAnswer =
             "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Accept: bm90IHRoZSByaWdodCBrZXk=\r\n\r\n";
       },
       {"❌ WebSocket connection failed: ws://127.0.0.1:"}},
      {"a 64 MiB message",
       [](auto& c) { c.feed.script = {backend::text(std::string(64 << 20, ' '))}; },
       {"❌ WebSocket read error: a feed message is larger than 4194304 bytes",
        "⚠️  WebSocket closed unexpectedly"}},
      {"a message in 10,000 fragments",
       [](auto& c) {
         std::string padded = kGoldTick;
         // 20,000 spaces before the closing brace, spread over 10,000 fragments, make about two
         // bytes each, and the message must still read as one tick.
         padded.insert(padded.size() - 1, 20000, ' ');
         c.feed.script = {backend::text(padded, 10000)};
       },
       {"📊 First tick received: XAUUSD (LP: LMAX)", "✅ [  1] XAUUSD: Bid= 2650.45",
        "✅ SUCCESS: Received 1 XAUUSD ticks from FIX 4.4"},
       1},
      {"invalid UTF-8 in a text frame",
       [](auto& c) {
         // 0x1 is the text opcode; the bytes 0xff and 0xfe are never valid in UTF-8.
         c.feed.script = {backend::raw(backend::serverFrame(0x1, "{\"symbol\":\"\xff\xfe\"}"))};
       },
       {"❌ WebSocket read error: ", "⚠️  WebSocket closed unexpectedly"}},
      {"1,000 pings between ticks",
       [&](auto& c) { c.feed.script = pings; },
       {"✅ [  1] XAUUSD", "✅ [  2] XAUUSD", "✅ SUCCESS: Received 2 XAUUSD ticks from FIX 4.4"},
       2},
      {"a reset in the middle of a frame",
       [](auto& c) {
         std::string frame = backend::serverFrame(0x1, kGoldTick);
         // 20 bytes of the frame arrive, then a reset, so the read fails mid-frame.
         c.feed.script = {backend::raw(frame.substr(0, 20)), backend::reset()};
       },
       {"❌ WebSocket read error: ", "⚠️  WebSocket closed unexpectedly"}},
      {"a close frame with a 123-byte reason",
       [&](auto& c) { c.feed.script = {backend::closeFrame(1008, reason123)}; },
       {"❌ WebSocket read error: the backend closed the feed with status 1008 (" + reason123 + ")",
        "⚠️  WebSocket closed unexpectedly"}},
      {"a close frame with a reason too long for the protocol",
       [&](auto& c) { c.feed.script = {backend::closeFrame(1008, reason123 + "x")}; },
       {"❌ WebSocket read error: ", "⚠️  WebSocket closed unexpectedly"}},
      {"a ping too large for the protocol",
       [](auto& c) {
         // 0x9 is the ping opcode; a 200-byte payload is over the 125 bytes a control frame may
         // hold.
         c.feed.script = {backend::raw(backend::serverFrame(0x9, std::string(200, 'p')))};
       },
       {"❌ WebSocket read error: ", "⚠️  WebSocket closed unexpectedly"}},
  };
  for (const auto& c : cases) checkRun(c, tickRoot);
}

TEST_F(HostileBackend, BrokenTickFilesAreReportedNeverFatal) {
  // The tick file for the test's day sits in the run's tick directory.
  auto file = tickRoot / (testDay() + ".json");
  struct FileCase {
    const char* name;
    std::function<void()> make;
    std::string expected;
  };
  const FileCase cases[] = {
      {"200 MiB",
       [&] {
         std::ofstream out(file);
         out << "[" << kGoldTick;
         std::string spaces(1 << 20, ' ');
         // 200 writes of 1 MiB of spaces after one tick still leave that tick found.
         for (int i = 0; i < 200; ++i) out << spaces;
         out << "]";
       },
       "   📁 Found 1 ticks in today's file"},
      {"truncated",
       [&] { std::ofstream(file) << "[" << kGoldTick << "," << kGoldTick.substr(0, 30); },
       "   📁 Found 0 ticks in today's file"},
      {"binary garbage",
       [&] {
         std::ofstream out(file, std::ios::binary);
         for (int i = 0; i < 100000; ++i) out.put(static_cast<char>((i * 7919) & 0xFF));
       },
       "   📁 Found 0 ticks in today's file"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       "   📁 No tick file for today (" + testDay() + ")"},
  };
  for (const auto& c : cases) {
    // Removing first keeps the previous case's file or FIFO from being opened in its place.
    std::filesystem::remove(file);
    c.make();
    // The feed sends only a quote for another symbol, so no tick arrives and the run turns to the
    // tick file, whose report must match the case.
    HostileCase run{
        c.name,
        [](auto& config) { config.feed.script = {backend::text(R"({"symbol":"EURUSD"})")}; },
        {"⚠️  No XAUUSD ticks received in 30 seconds", "   Checking tick files...",
         c.expected}};
    checkRun(run, tickRoot);
  }
  // Clears the last case's file or FIFO.
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace quotecheck
