// quotecheck-backend: a demo trading backend on loopback for running the
// checker against, with one flag per failure it diagnoses.
#include <signal.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "demo_backend.hpp"

namespace {

using quotecheck::backend::DemoOptions;

constexpr int kUsageError = 64;
constexpr int kPortInUse = 2;

constexpr const char* kUsage = R"(usage: quotecheck-backend [options]
  --port N            listen on 127.0.0.1:N (default 7999; 0: any free port)
  --root DIR          tick files go to DIR/data/ticks/XAUUSD (default .)
  --rate X            market moves per second (default 4)
  --step X            least XAUUSD bid move that is published (default 0.10)
  --duration N        exit after N seconds
scenarios, one at a time:
  --login-down        login answers 500
  --feed-refused      the feed upgrade is answered 503
  --market-closed     the feed opens, nothing is sent
  --no-xauusd         other symbols only
  --drop-after N      feed connections dropped after N s, without a close frame
  --close-after N     feed connections closed after N s, with a close frame
  --coarse-throttle   a throttle step so large that nothing passes
  --flood N           each feed client gets N XAUUSD ticks as fast as it takes them,
                      then a close frame
login: QUOTECHECK_BACKEND_ACCOUNT and QUOTECHECK_BACKEND_PASSWORD
(default demo-user / tulipfox)
)";

template <class T>
std::optional<T> number(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct Parsed {
  DemoOptions options;
  long duration = 0;
  std::string error;
};

Parsed parse(int argc, char** argv) {
  Parsed p;
  DemoOptions& o = p.options;
  int scenarios = 0;
  for (int i = 1; i < argc && p.error.empty(); ++i) {
    std::string_view flag = argv[i];
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) {
        p.error = std::string(flag) + " needs a value";
        return {};
      }
      return argv[++i];
    };
    auto positive = [&](std::string_view text) -> long {
      auto n = number<long>(text);
      if (!n || *n <= 0) p.error = std::string(flag) + " needs a whole number above 0";
      return n.value_or(0);
    };
    auto seconds = [&](std::string_view text) { return std::chrono::seconds(positive(text)); };
    if (flag == "--port") {
      auto port = number<std::uint16_t>(value());
      if (!port) p.error = "--port needs a port number (0: any free port)";
      o.port = port.value_or(0);
    } else if (flag == "--root") {
      o.root = std::string(value());
    } else if (flag == "--rate" || flag == "--step") {
      auto x = number<double>(value());
      bool ok = x && *x > 0 && *x <= (flag == "--rate" ? 10000 : 1e6);
      if (!ok) p.error = std::string(flag) + " needs a positive number";
      (flag == "--rate" ? o.rate : o.step) = x.value_or(1);
    } else if (flag == "--duration") {
      p.duration = positive(value());
    } else if (flag == "--login-down") {
      o.loginDown = true, ++scenarios;
    } else if (flag == "--feed-refused") {
      o.feedRefused = true, ++scenarios;
    } else if (flag == "--market-closed") {
      o.marketClosed = true, ++scenarios;
    } else if (flag == "--no-xauusd") {
      o.noXauusd = true, ++scenarios;
    } else if (flag == "--coarse-throttle") {
      o.coarseThrottle = true, ++scenarios;
    } else if (flag == "--drop-after") {
      o.dropAfter = seconds(value()), ++scenarios;
    } else if (flag == "--close-after") {
      o.closeAfter = seconds(value()), ++scenarios;
    } else if (flag == "--flood") {
      o.flood = static_cast<std::uint64_t>(positive(value())), ++scenarios;
    } else if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else {
      p.error = "unknown option " + std::string(flag);
    }
  }
  if (p.error.empty() && scenarios > 1) p.error = "choose one scenario at a time";
  return p;
}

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

}  // namespace

int main(int argc, char** argv) {
  Parsed parsed = parse(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "quotecheck-backend: %s\n%s", parsed.error.c_str(), kUsage);
    return kUsageError;
  }
  DemoOptions& options = parsed.options;
  options.credentials = quotecheck::backend::credentialsFromEnvironment();

  // Signals are taken by sigtimedwait below; every thread started from here on
  // inherits the mask, so none of them is interrupted by one.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto start = quotecheck::backend::startDemo(options);
  if (!start.error.empty()) {
    if (start.portInUse) {
      std::fprintf(stderr,
                   "quotecheck-backend: port %u on 127.0.0.1 is already in use "
                   "(another backend running?)\n",
                   static_cast<unsigned>(options.port));
      return kPortInUse;
    }
    std::fprintf(stderr, "quotecheck-backend: %s\n", start.error.c_str());
    return 1;
  }
  std::error_code ec;
  auto root = std::filesystem::absolute(options.root, ec);
  std::cout << "listening on 127.0.0.1:" << start.backend.port << ", root "
            << (ec ? options.root : root).string() << std::endl;

  int got = waitForStop(stopSignals, parsed.duration);
  quotecheck::backend::stopDemo(start.backend);
  if (got > 0)
    std::cout << "stopped on " << (got == SIGINT ? "SIGINT" : "SIGTERM") << std::endl;
  else
    std::cout << "stopped after " << parsed.duration << " s" << std::endl;
  return 0;
}
