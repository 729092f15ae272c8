#include "base/log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/log_capture.hpp"

namespace quotecheck {
namespace {

TEST(Log, EntriesCarryTheLocalTimePrefixAndOneLineFeed) {
  LogCapture capture;
  logLine("plain");
  logLine("ends with newline\n");
  logLine("\n[1/4] Checking backend server...");
  logLine();
  logFormatted("count=%d", 3);
  std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(LogCapture::hasPrefix(lines[0]));
  EXPECT_EQ(lines[0].substr(20), "plain");
  EXPECT_EQ(lines[1].substr(20), "ends with newline");
  EXPECT_EQ(lines[2].size(), 20u);  // the prefix alone, with its trailing space
  EXPECT_TRUE(LogCapture::hasPrefix(lines[2]));
  EXPECT_EQ(lines[3], "[1/4] Checking backend server...");
  EXPECT_EQ(lines[4].size(), 20u);
  EXPECT_EQ(lines[5].substr(20), "count=3");
}

TEST(Log, ThePrefixIsTheLocalTime) {
  LogCapture capture;
  std::time_t before = std::time(nullptr);
  logLine("now");
  std::time_t after = std::time(nullptr);
  std::string line = capture.lines().at(0);
  bool matched = false;
  for (std::time_t t = before; t <= after; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y/%m/%d %H:%M:%S ", &local);
    matched = matched || line.rfind(expected, 0) == 0;
  }
  EXPECT_TRUE(matched) << line;
}

TEST(Log, EntriesFromManyThreadsNeverInterleave) {
  LogCapture capture;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 500; ++i)
        logFormatted("writer %d entry %3d %s", t, i, std::string(200, 'x'));
    });
  for (auto& w : writers) w.join();
  std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 2000u);
  // Each line whole: the prefix, "writer W entry NNN " and the 200 x's.
  for (const auto& line : lines) {
    ASSERT_TRUE(LogCapture::hasPrefix(line)) << line;
    std::string text = line.substr(20);
    ASSERT_EQ(text.size(), 219u) << line;
    ASSERT_TRUE(text.starts_with("writer ") && text.substr(8, 7) == " entry ") << line;
    ASSERT_TRUE(text[7] >= '0' && text[7] <= '3') << line;
    for (char c : text.substr(15, 3)) ASSERT_TRUE(c == ' ' || (c >= '0' && c <= '9')) << line;
    ASSERT_EQ(text.substr(18), " " + std::string(200, 'x')) << line;
  }
}

void deferred(std::string_view text) {
  logDeferred(text);
}

// Deferred entries wait for the next immediate entry or a flush and keep
// their place before it; a large enough batch goes out on its own.
TEST(Log, DeferredEntriesKeepTheirPlace) {
  LogCapture capture;
  deferred("tick 1");
  deferred("");
  EXPECT_EQ(capture.text(), "");
  logLine("box");
  EXPECT_EQ(capture.texts(), (std::vector<std::string>{"tick 1", "", "box"}));
  EXPECT_EQ(capture.lines()[1].size(), 20u);  // the prefix alone, as for an empty entry

  deferred("tick 2\n");
  EXPECT_EQ(capture.texts().size(), 3u);
  flushLog();
  EXPECT_EQ(capture.texts().back(), "tick 2");

  const std::string line(1000, 'x');
  int written = 0;
  while (capture.texts().size() == 4u && written < 2000) {
    deferred(line);
    ++written;
  }
  EXPECT_GT(written, 1000);  // about 1 MiB gathered first
  EXPECT_LT(written, 2000);
  EXPECT_EQ(capture.texts().size(), 4u + written);
}

}  // namespace
}  // namespace quotecheck
