// The demo trading backend behind `quotecheck-backend`: health, login with
// issued tokens, a live quote feed for holders of a token, and the daily tick
// files, with one switch per failure the checker diagnoses.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "credentials.hpp"
#include "stand_in_backend.hpp"

namespace quotecheck::backend {

struct DemoOptions {
  std::uint16_t port = 7999;  // 0: an ephemeral port
  std::filesystem::path root = ".";
  double rate = 4;                          // market moves per second; each moves every symbol once
  double step = 0.10;                       // XAUUSD throttle: least bid move that gets published
  bool loginDown = false;                   // login answers 500
  bool feedRefused = false;                 // the feed upgrade is answered 503
  bool marketClosed = false;                // the feed opens, nothing is sent
  bool noXauusd = false;                    // other symbols only
  bool coarseThrottle = false;              // a step so large that nothing passes
  std::chrono::milliseconds dropAfter{0};   // > 0: feed connections dropped, no close frame
  std::chrono::milliseconds closeAfter{0};  // > 0: feed connections closed with a close frame
  std::uint64_t flood = 0;  // > 0: each feed client gets this many XAUUSD ticks at once, no market
  Credentials credentials;
  std::uint64_t seed = 0;  // of the market's random walk; 0: random
};

struct DemoState;

struct DemoBackend {
  std::shared_ptr<DemoState> state;
  std::uint16_t port = 0;
};

struct DemoStart {
  DemoBackend backend;
  std::string error;  // empty on success
  bool portInUse = false;
};

DemoStart startDemo(DemoOptions options);
// Stops the market, writes the last ticks out, closes every connection.
void stopDemo(DemoBackend& backend);

}  // namespace quotecheck::backend
