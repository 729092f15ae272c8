// The demo backend's settings and the command line that gives them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "credentials.hpp"
#include "net/backend_contract.hpp"
#include "scenarios.hpp"

namespace quotecheck::backend {

struct DemoOptions {
  std::uint16_t port = kBackendPort;  // 0: an ephemeral port
  std::filesystem::path root = ".";
  double rate = 4;     // market moves per second; each moves every symbol once
  double step = 0.10;  // XAUUSD throttle: least bid move that gets published
  Scenario scenario = Scenario::Normal;
  std::chrono::milliseconds after{0};  // DropAfter, CloseAfter, Flap: when the feed ends;
                                       // FrozenAfter: when the price stops
  std::uint64_t floodTicks = 0;        // Flood: ticks each feed client gets at once
  std::chrono::seconds ahead{0};       // TicksAhead: how far ahead ticks are dated
  std::uint64_t spikeEvery = 0;        // SpikeEvery: every N-th XAUUSD tick
  std::uint64_t spreadTimes = 1;       // SpreadTimes: how many times wider
  // SpreadTimes: a minute of the normal spread first, so that a client has
  // learnt it before it widens.
  std::chrono::seconds spreadAfter{60};
  // Market seconds per real second for the price scenarios' timing (not the
  // moves' rate): tests play a realistic day faster. Not on the command line.
  double timeScale = 1;
  // The local date the tick files are named after; empty: the date at each
  // write. A test that also reads the file takes the date once and names it
  // here and to its reader, so that midnight between the two changes
  // nothing. Not on the command line.
  std::string day;
  Credentials credentials;
  std::uint64_t seed = 0;  // of the market's random walk; 0: random
};

struct DemoCommand {
  DemoOptions options;
  long duration = 0;  // > 0: stop after this many seconds
  bool help = false;
  bool version = false;
  std::string error;  // a usage error; empty when the command line is sound
};

// Reads the arguments after the program name. Credentials are not among them.
DemoCommand parseDemoCommand(const std::vector<std::string_view>& args);

// The text of --help.
std::string demoUsage();

}  // namespace quotecheck::backend
