#include "run/tick_file_look.hpp"

#include "app/console_report.hpp"

#include "base/clock_time.hpp"
#include "base/log.hpp"
#include "tickfiles/temp_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>
#include <vector>

namespace quotecheck {
namespace {

using namespace std::chrono_literals;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

constexpr char kWaiting[] = "⏳ Waiting for today's file...";

// TZ for the life of the test, so clock times and dates are predictable.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = ::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> previous_;
};

// The UTC date as YYYY-MM-DD, to tell it apart from the local one.
std::string utcDate(std::time_t when) {
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[16] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

std::string passLabel(int pass) {
  char text[16] = {};
  std::snprintf(text, sizeof text, "[%2ds] ", pass);
  return text;
}

// One console line: whether it starts with the "YYYY/MM/DD HH:MM:SS " stamp,
// and the rest of it.
struct LogLine {
  bool stamped = false;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

void PrintTo(const LogLine& line, std::ostream* out) {
  *out << (line.stamped ? "[stamped] \"" : "[bare] \"") << line.text << '"';
}

// "YYYY/MM/DD HH:MM:SS ": 'd' stands for any digit.
constexpr std::string_view kStamp = "dddd/dd/dd dd:dd:dd ";

bool hasStamp(std::string_view line) {
  if (line.size() < kStamp.size()) return false;
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kStamp[i] == 'd' ? !digit : line[i] != kStamp[i]) return false;
  }
  return true;
}

LogLine stamped(std::string text) {
  return {true, std::move(text)};
}
LogLine bare(std::string text) {
  return {false, std::move(text)};
}

class TickFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path.empty());
    const std::filesystem::path root = dir_.path / "data" / "ticks" / "XAUUSD";
    std::filesystem::create_directories(root);
    settings_.directory = root.string();
    settings_.passInterval = 20ms;
    settings_.passes = 3;
    // Taken once, for the file the test places and the look alike.
    today_ = localDate(std::time(nullptr));
    settings_.date = today_;
    filePath_ = settings_.directory + "/" + today_ + ".json";

    logPath_ = dir_.path / "console.log";
    logFd_ = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(logFd_, 0);
    setLogDescriptor(logFd_);
  }

  void TearDown() override {
    setLogDescriptor(STDERR_FILENO);
    if (logFd_ >= 0) ::close(logFd_);
  }

  void clearLog() { ASSERT_EQ(::ftruncate(logFd_, 0), 0); }

  std::vector<LogLine> logLines() {
    const std::string log = readFile(logPath_);
    EXPECT_TRUE(log.empty() || log.back() == '\n') << log;
    std::vector<LogLine> lines;
    for (std::size_t start = 0; start < log.size();) {
      std::size_t end = log.find('\n', start);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(start, end - start);
      if (hasStamp(line)) {
        lines.push_back(stamped(line.substr(kStamp.size())));
      } else {
        lines.push_back(bare(line));
      }
      start = end + 1;
    }
    return lines;
  }

  std::vector<LogLine> watchHeader() const {
    return {stamped(""), bare("📊 Monitoring tick files for XAUUSD updates..."),
            stamped("   File path: " + filePath_)};
  }

  // The watch's lines when every pass shows the same text.
  std::vector<LogLine> watchTranscript(const std::string& passText) const {
    std::vector<LogLine> lines = watchHeader();
    for (int pass = 1; pass <= settings_.passes; ++pass) {
      lines.push_back(stamped(passLabel(pass) + passText));
    }
    return lines;
  }

  TempDir dir_;
  TickFileSettings settings_;
  ConsoleReport report_{7999, std::nullopt};
  std::string today_;
  std::string filePath_;
  std::filesystem::path logPath_;
  int logFd_ = -1;
};

TEST_F(TickFilesTest, WatchWithoutFileWaitsThroughEveryPass) {
  settings_.passes = 30;
  settings_.passInterval = 5ms;

  monitorTickFiles(settings_, report_);

  const std::vector<LogLine> lines = logLines();
  EXPECT_EQ(lines, watchTranscript(kWaiting));
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_EQ(lines[3].text, "[ 1s] ⏳ Waiting for today's file...");
  EXPECT_EQ(lines[11].text, "[ 9s] ⏳ Waiting for today's file...");
  EXPECT_EQ(lines[12].text, "[10s] ⏳ Waiting for today's file...");
  EXPECT_EQ(lines[32].text, "[30s] ⏳ Waiting for today's file...");
}

TEST_F(TickFilesTest, WatchPicksUpAFileCreatedMidway) {
  settings_.passes = 5;
  settings_.passInterval = 100ms;
  std::thread watch([this] { monitorTickFiles(settings_, report_); });

  // Create the file once the second pass has reported waiting.
  const std::string secondWait = passLabel(2) + kWaiting + "\n";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (readFile(logPath_).find(secondWait) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  // Written aside and renamed in, so no pass sees it half written.
  writeFile(dir_.path / "incoming.json",
            R"([{"type":"tick","symbol":"XAUUSD","bid":2345.1,"ask":2345.4,"spread":0.3,)"
            R"("timestamp":1700000000,"lp":"Zorv2"},)"
            R"({"type":"tick","symbol":"XAUUSD","bid":2345.25,"ask":2345.61,"spread":0.36,)"
            R"("timestamp":1700000001,"lp":"Zorv2"}])");
  std::error_code renamed;
  std::filesystem::rename(dir_.path / "incoming.json", filePath_, renamed);
  watch.join();
  EXPECT_FALSE(renamed) << renamed.message();

  const std::vector<LogLine> lines = logLines();
  const std::vector<LogLine> header = watchHeader();
  ASSERT_EQ(lines.size(), header.size() + 5);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), lines.begin()));
  const std::string found = "✅ 2 ticks | Latest: Bid=2345.25 Ask=2345.61 LP=Zorv2";
  bool seen = false;
  for (int pass = 1; pass <= 5; ++pass) {
    const LogLine& line = lines[header.size() + pass - 1];
    // Waiting until the file shows up, the count from then on.
    if (pass > 2 && line == stamped(passLabel(pass) + found)) seen = true;
    EXPECT_EQ(line, stamped(passLabel(pass) + (seen ? found : kWaiting))) << "pass " << pass;
  }
  EXPECT_TRUE(seen);
}

// Without a date named, the look takes the local date as it begins: that of
// the moment before it or the one after, should midnight fall between.
TEST_F(TickFilesTest, DateInPathIsTheLocalDate) {
  settings_.date.clear();
  // A zone whose date differs from UTC's at this moment.
  const std::time_t before = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&before, &utc);
  ScopedTimeZone zone(utc.tm_hour < 12 ? "XXX+12" : "XXX-14");
  ASSERT_NE(localDate(before), utcDate(before));

  checkTickFiles(settings_, report_);
  const std::time_t after = std::time(nullptr);

  const std::vector<LogLine> lines = logLines();
  EXPECT_TRUE(lines == std::vector<LogLine>{stamped("   📁 No tick file for today (" +
                                                    localDate(before) + ")")} ||
              lines == std::vector<LogLine>{stamped("   📁 No tick file for today (" +
                                                    localDate(after) + ")")})
      << lines.size();
}

// What sits at the path, and what the watch and the check make of it.
struct UnreadableCase {
  const char* name;
  void (*place)(const std::string& path);
};

void PrintTo(const UnreadableCase& c, std::ostream* out) {
  *out << c.name;
}

class UnreadableTickFile : public TickFilesTest,
                           public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableTickFile, WatchWaitsAndCheckFindsNoFile) {
  GetParam().place(filePath_);

  monitorTickFiles(settings_, report_);
  EXPECT_EQ(logLines(), watchTranscript(kWaiting));

  clearLog();
  checkTickFiles(settings_, report_);
  EXPECT_EQ(logLines(),
            std::vector<LogLine>{stamped("   📁 No tick file for today (" + today_ + ")")});
}

INSTANTIATE_TEST_SUITE_P(Paths, UnreadableTickFile,
                         ::testing::Values(UnreadableCase{"Missing", [](const std::string&) {}},
                                           UnreadableCase{"Fifo",
                                                          [](const std::string& path) {
                                                            ASSERT_EQ(::mkfifo(path.c_str(), 0600),
                                                                      0);
                                                          }},
                                           UnreadableCase{"Directory",
                                                          [](const std::string& path) {
                                                            std::filesystem::create_directory(path);
                                                          }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ContentCase {
  const char* name;
  const char* content;
  const char* watchText;                // every pass, after "[ Ns] "
  std::vector<std::string> checkTexts;  // the check's entries
};

void PrintTo(const ContentCase& c, std::ostream* out) {
  *out << c.name;
}

class TickFileContent : public TickFilesTest, public ::testing::WithParamInterface<ContentCase> {
 protected:
  ScopedTimeZone zone_{"UTC"};
};

TEST_P(TickFileContent, WatchAndCheckReportIt) {
  writeFile(filePath_, GetParam().content);

  monitorTickFiles(settings_, report_);
  EXPECT_EQ(logLines(), watchTranscript(GetParam().watchText));

  clearLog();
  checkTickFiles(settings_, report_);
  std::vector<LogLine> expected;
  for (const std::string& text : GetParam().checkTexts) expected.push_back(stamped(text));
  EXPECT_EQ(logLines(), expected);
}

constexpr char kEmpty[] = "File exists but empty";
constexpr char kFoundNone[] = "   📁 Found 0 ticks in today's file";

INSTANTIATE_TEST_SUITE_P(
    Contents, TickFileContent,
    ::testing::Values(ContentCase{"EmptyArray", " [ ]\n", kEmpty, {kFoundNone}},
                      ContentCase{"Null", "null", kEmpty, {kFoundNone}},
                      ContentCase{"ObjectInsteadOfArray",
                                  R"({"symbol":"XAUUSD","bid":2345.1,"ask":2345.4,"lp":"Zorv2",)"
                                  R"("timestamp":1700000000})",
                                  kEmpty,
                                  {kFoundNone}},
                      // The backend caught rewriting the file: a zero-length or cut-off text.
                      ContentCase{"ZeroLength", "", kEmpty, {kFoundNone}},
                      ContentCase{"CutOff",
                                  R"([{"symbol":"XAUUSD","bid":2345.1,"ask":2345.4,"lp":"Zorv2",)"
                                  R"("timestamp":1700000000},{"symbol":"XAU)",
                                  kEmpty,
                                  {kFoundNone}},
                      ContentCase{"NotJson", "ticks: none\n", kEmpty, {kFoundNone}},
                      ContentCase{
                          "Ticks",
                          R"([{"type":"tick","symbol":"XAUUSD","bid":2344.9,"ask":2345.2,)"
                          R"("spread":0.3,"timestamp":1699999990,"lp":"Other"},)"
                          R"({"type":"tick","symbol":"XAUUSD","bid":2345.0,"ask":2345.3,)"
                          R"("spread":0.3,"timestamp":1699999995,"lp":"Other"},)"
                          R"({"type":"tick","symbol":"XAUUSD","bid":2345.678,"ask":2346.0249,)"
                          R"("spread":0.35,"timestamp":1700000000,"lp":"Zorv2"}])",
                          "✅ 3 ticks | Latest: Bid=2345.68 Ask=2346.02 LP=Zorv2",
                          {"   📁 Found 3 ticks in today's file",
                           "   Latest tick: Bid=2345.68 Ask=2346.02 LP=Zorv2 at 22:13:20"}},
                      // Wrong kinds do not drop an element: it counts and keeps its other fields.
                      ContentCase{"WrongKindStillCounts",
                                  R"([{"symbol":"XAUUSD","bid":2300.1,"ask":2300.4,"lp":"A",)"
                                  R"("timestamp":1700000000},)"
                                  R"({"symbol":"XAUUSD","bid":"2301.5","ask":2301.9,"lp":"B",)"
                                  R"("timestamp":1700000061}])",
                                  "✅ 2 ticks | Latest: Bid=0.00 Ask=2301.90 LP=B",
                                  {"   📁 Found 2 ticks in today's file",
                                   "   Latest tick: Bid=0.00 Ask=2301.90 LP=B at 22:14:21"}},
                      ContentCase{"NullLastElement",
                                  R"([{"symbol":"XAUUSD","bid":2300.1,"ask":2300.4,"lp":"A",)"
                                  R"("timestamp":1700000000},null])",
                                  "✅ 2 ticks | Latest: Bid=0.00 Ask=0.00 LP=",
                                  {"   📁 Found 2 ticks in today's file",
                                   "   Latest tick: Bid=0.00 Ask=0.00 LP= at 00:00:00"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quotecheck
