// quotecheck's words for a run: every line it prints, through the console log.
#pragma once

#include "console/clock_time.hpp"
#include "console/format.hpp"
#include "feed/report.hpp"

#include <chrono>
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

struct ConsoleReport final : Report {
  unsigned short port = 0;  // named when the backend answers
  // The window the lines name: quotecheck names its fixed 30 seconds whatever
  // a test runs; unset, the window's real length.
  std::optional<std::chrono::milliseconds> windowShown;

  // Set: the lines go there instead of the console log.
  CapturedLines* capture = nullptr;

  ConsoleReport(unsigned short backendPort, std::optional<std::chrono::milliseconds> shown,
                CapturedLines* into = nullptr)
      : port(backendPort), windowShown(shown), capture(into) {}

  void runBegun() override;
  void stageBegun(RunStage stage) override;
  void stageEnded(RunStage stage, const StageRecord& record) override;
  void windowOpened(std::chrono::milliseconds length) override;
  void firstMessage(const MarketTick& tick) override;
  void goldTick(const GoldTick& gold) override;
  void feedBatchEnded() override;
  void feedEnded(FeedEnd end, std::string_view error) override;
  void windowEnded(WindowEnd end, Seconds length) override;
  void verdict(std::int64_t tickCount, const MarketTick& latest) override;
  void tickFileFallback() override;
  void tickFileWatchBegun(std::string_view path) override;
  void tickFilePass(int pass, const TickFileFinding& finding) override;
  void tickFileCheckBegun() override;
  void tickFileChecked(const TickFileFinding& finding) override;

 private:
  void line(std::string_view text = {});
  void deferred(std::string_view text);
  void flush();
  void formattedArgs(std::string_view format, std::span<const FormatArg> args);
  template <class... Args>
  void formatted(std::string_view format, const Args&... args) {
    const FormatArg converted[] = {toFormatArg(args)..., FormatArg(std::int64_t{0})};
    formattedArgs(format, std::span(converted, sizeof...(Args)));
  }

  std::chrono::milliseconds window_{0};  // as the lines name it
  ClockTimeCache clock_;                 // the reader's, for the tick lines
};

}  // namespace quotecheck
