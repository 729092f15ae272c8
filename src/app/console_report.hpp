// quotecheck's words for a run: every line it prints, through the console log.
#pragma once

#include "console/clock_time.hpp"
#include "feed/report.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace quotecheck {

struct ConsoleReport final : Report {
  unsigned short port = 0;  // named when the backend answers
  // The window the lines name: quotecheck names its fixed 30 seconds whatever
  // a test runs; unset, the window's real length.
  std::optional<std::chrono::milliseconds> windowShown;

  ConsoleReport(unsigned short backendPort, std::optional<std::chrono::milliseconds> shown)
      : port(backendPort), windowShown(shown) {}

  void runBegun() override;
  void stageBegun(RunStage stage) override;
  void stageEnded(RunStage stage, const StageRecord& record) override;
  void windowOpened(std::chrono::milliseconds length) override;
  void firstMessage(const MarketTick& tick) override;
  void goldTick(const GoldTick& gold) override;
  void feedWaiting() override;
  void feedEnded(FeedEnd end, std::string_view error) override;
  void windowEnded(WindowEnd end, Seconds length) override;
  void verdict(std::int64_t tickCount, const MarketTick& latest) override;
  void tickFileFallback() override;
  void tickFileWatchBegun(std::string_view path) override;
  void tickFilePass(int pass, const TickFileFinding& finding) override;
  void tickFileCheckBegun() override;
  void tickFileChecked(const TickFileFinding& finding) override;

 private:
  std::chrono::milliseconds window_{0};  // as the lines name it
  ClockTimeCache clock_;                 // the reader's, for the tick lines
};

}  // namespace quotecheck
