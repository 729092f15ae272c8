// What the status page at "/" and the status JSON at /api/status show,
// gathered at one moment: the feed's state and sessions, the latest tick,
// the last hour minute by minute, the market, the tick file and the quote
// judge's findings. Text that came from the backend (the LP, a close
// reason) is escaped for each, never trusted; no secret is ever in it.
#pragma once

#include "exporter/session_history.hpp"
#include "exporter/tick_history.hpp"
#include "run/quote_judge.hpp"
#include "tickfiles/tick_file_failure.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quotecheck {

struct MarketStatus {
  bool open = true;
  bool quotesExpected = true;
  std::optional<double> nextChange;  // seconds since the epoch
  std::string reason;                // MarketState::reason
  std::string text;                  // "market closed (Good Friday) until ..."
  std::string graceText;             // open but in the grace: "quotes expected from ..."
};

struct TickFileStatus {
  std::string path;  // today's file
  bool readable = false;
  TickFileFailure failure = TickFileFailure::missing;
  std::string why;  // the failure in words
  double ticks = 0;
  std::optional<double> lastTickStamp;
  double lastRead = 0;  // 0: not yet
};

// The quote judge's standing, with the thresholds the page marks its
// findings against (--frozen-after, --spread-ratio).
struct QualityStatus {
  QuoteJudgeState judge;
  double frozenAfter = 0;
  double blowoutRatio = 0;
};

struct StatusReport {
  std::string_view version;
  std::string backend;  // host:port
  std::string telemetryPath;
  double now = 0;  // seconds since the epoch
  SessionsView feed;
  std::optional<LatestTick> latest;
  MinuteRows minutes{};
  std::chrono::milliseconds minuteLength{60000};
  std::chrono::milliseconds silenceAfter{60000};  // a quote this old is stale
  std::optional<MarketStatus> market;
  std::optional<TickFileStatus> tickFile;
  std::optional<QualityStatus> quality;  // none until the judge has weighed an XAUUSD tick
};

inline constexpr std::string_view kStatusJsonPath = "/api/status";
inline constexpr std::string_view kStatusPageType = "text/html; charset=utf-8";
inline constexpr std::string_view kStatusJsonType = "application/json";
// The page asks for nothing: no script, font, image or frame; its own CSS
// and SVG are inline.
inline constexpr std::string_view kStatusPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";
// The page shows this many of the latest sessions, and as many of the latest
// failures besides, whatever --history.limit keeps: it stays small.
inline constexpr std::size_t kPageSessions = 25;

std::string statusJson(const StatusReport& report);
std::string statusPage(const StatusReport& report);

}  // namespace quotecheck
