// quotecheck's words for a run: every line it prints, through the console log.
#pragma once

#include "base/clock_time.hpp"
#include "base/format.hpp"
#include "run/run_report.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quotecheck {

// A report's lines gathered in memory instead of the console log, for a
// program that prints them later (the plugin's long output).
struct CapturedLines {
  std::mutex lock;
  std::string text;  // each line without the log's time prefix, ended by a line feed
};

// Where a report's lines go. A line goes out at once; the reader's tick
// lines are gathered on its thread and let out together, once per socket
// read, or dropped when the verdict did not count them.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void line(std::string_view text) = 0;
  virtual void gather(std::string_view text) = 0;
  virtual void letOut() = 0;
  void dropGathered() { gathered_.clear(); }

 protected:
  std::string gathered_;
};

struct ConsoleReport final : RunReport {
  unsigned short port = 0;  // named when the backend answers
  // The window the lines name: quotecheck names its fixed 30 seconds whatever
  // a test runs; unset, the window's real length.
  std::optional<std::chrono::milliseconds> windowShown;

  // `into` set: the lines go there instead of the console log.
  ConsoleReport(unsigned short backendPort, std::optional<std::chrono::milliseconds> shown,
                CapturedLines* into = nullptr);

  void runBegun() override;
  void stageBegun(RunStage stage) override;
  void stageEnded(RunStage stage, const StageRecord& record) override;
  void windowOpened(std::chrono::milliseconds length) override;
  void firstMessage(const MarketTick& tick) override;
  void goldTick(const GoldTick& gold) override;
  void feedBatchEnded() override;
  void feedEnded(const FeedEnd& end) override;
  void windowEnded(WindowEnd end, Seconds length) override;
  void verdict(std::int64_t tickCount, const MarketTick& latest) override;
  void tickFileFallback() override;
  void tickFileWatchBegun(std::string_view path) override;
  void tickFilePass(int pass, const TickFileFinding& finding) override;
  void tickFileCheckBegun() override;
  void tickFileChecked(const TickFileFinding& finding) override;

 private:
  void line(std::string_view text = {}) { sink_->line(text); }
  void formattedArgs(std::string_view format, std::span<const FormatArg> args);
  template <class... Args>
  void formatted(std::string_view format, const Args&... args) {
    const FormatArg converted[] = {toFormatArg(args)..., FormatArg(std::int64_t{0})};
    formattedArgs(format, std::span(converted, sizeof...(Args)));
  }

  std::unique_ptr<LineSink> sink_;
  std::chrono::milliseconds window_{0};  // as the lines name it
  ClockTimeCache clock_;                 // the reader's, for the tick lines
};

}  // namespace quotecheck
