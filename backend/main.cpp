// quotecheck-backend: a demo trading backend on loopback for running the
// checker against, with one scenario flag per failure it diagnoses.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "demo_backend.hpp"
#include "quotecheck_version.hpp"
#include "tick_store.hpp"
#include "tickfiles/tick_files.hpp"

namespace {

using namespace quotecheck::backend;

constexpr int kUsageError = 64;
constexpr int kPortInUse = 2;

// Waits for SIGINT or SIGTERM, at most `duration` seconds when it is above 0;
// returns the signal, or 0 when the time ran out.
int waitForStop(const sigset_t& signals, long duration) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(duration);
  for (;;) {
    timespec wait{};
    if (duration > 0) {
      auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::nanoseconds::zero()) return 0;
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      wait = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    }
    int got = sigtimedwait(&signals, nullptr, duration > 0 ? &wait : nullptr);
    if (got > 0) return got;
    if (errno == EAGAIN) return 0;
  }
}

// "listening on 127.0.0.1:7999, root /demo, scenario normal, tick file
// data/ticks/XAUUSD/2026-12-15.json (local date)": the date tells which day's
// file a checker in another time zone would miss.
std::string startLine(const DemoOptions& options, std::uint16_t port) {
  std::error_code ec;
  auto root = std::filesystem::absolute(options.root, ec);
  std::string line = "listening on 127.0.0.1:" + std::to_string(port) + ", root " +
                     (ec ? options.root : root).string() + ", scenario " +
                     std::string(scenarioName(options.scenario));
  if (!writesTickFile(options.scenario)) return line + ", no tick file";
  return line + ", tick file " + std::string(quotecheck::kTickDirectory) + "/" +
         localDate(std::time(nullptr)) + ".json (local date)";
}

}  // namespace

int main(int argc, char** argv) {
  DemoCommand command = parseDemoCommand(std::vector<std::string_view>(argv + 1, argv + argc));
  if (!command.error.empty()) {
    std::fprintf(stderr, "quotecheck-backend: %s\n%s", command.error.c_str(), demoUsage().c_str());
    return kUsageError;
  }
  if (command.help) {
    std::fputs(demoUsage().c_str(), stdout);
    return 0;
  }
  if (command.version) {
    std::puts("quotecheck-backend " QUOTECHECK_VERSION);
    return 0;
  }
  DemoOptions& options = command.options;
  options.credentials = credentialsFromEnvironment();

  // Signals are taken by sigtimedwait below; every thread started from here on
  // inherits the mask, so none of them is interrupted by one.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  DemoStart start = startDemo(options);
  if (start.error) {
    if (start.error.portInUse()) {
      std::fprintf(stderr,
                   "quotecheck-backend: port %u on 127.0.0.1 is already in use "
                   "(another backend running?)\n",
                   static_cast<unsigned>(options.port));
      return kPortInUse;
    }
    std::fprintf(stderr, "quotecheck-backend: %s\n", start.error.text.c_str());
    return 1;
  }
  std::printf("%s\n", startLine(options, start.backend.port).c_str());
  std::fflush(stdout);

  int got = waitForStop(stopSignals, command.duration);
  stopDemo(start.backend);
  if (got > 0)
    std::printf("stopped on %s\n", got == SIGINT ? "SIGINT" : "SIGTERM");
  else
    std::printf("stopped after %ld s\n", command.duration);
  std::fflush(stdout);
  return 0;
}
