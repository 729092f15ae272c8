// A stand-in backend on an ephemeral loopback port for the life of a test,
// and a run configuration that points at it.
#pragma once

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <ctime>
#include <filesystem>
#include <string>

#include "base/clock_time.hpp"
#include "base/format.hpp"
#include "run/run_config.hpp"
#include "stand_in_backend.hpp"

namespace quotecheck {

struct TestBackend {
  backend::StandInBackend server;

  explicit TestBackend(backend::StandInConfig config = {}) {
    auto [started, error] = backend::startStandIn(std::move(config));
    EXPECT_EQ(error.text, "");
    server = std::move(started);
  }
  ~TestBackend() { backend::stopStandIn(server); }
  TestBackend(const TestBackend&) = delete;
  TestBackend& operator=(const TestBackend&) = delete;

  std::vector<backend::RecordedRequest> requests() const {
    return backend::recordedRequests(server);
  }
  // The first request whose target starts with `prefix`.
  backend::RecordedRequest request(std::string_view prefix) const {
    for (auto& r : requests())
      if (r.target.rfind(prefix, 0) == 0) return r;
    ADD_FAILURE() << "no request for " << prefix;
    return {};
  }
};

inline backend::HttpAnswer answer(int status, std::string body) {
  backend::HttpAnswer result;
  result.status = status;
  result.body = std::move(body);
  return result;
}

inline std::string headerValue(const backend::RecordedRequest& request, std::string_view name) {
  for (auto& [key, value] : request.headers)
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return value;
  return {};
}

// A feed message of one tick, as the backend sends it.
inline std::string tickMessage(std::string_view symbol, double bid, double ask,
                               std::int64_t timestamp = 1765771200, std::string_view lp = "LMAX") {
  return formatText(R"({"type":"quote","symbol":"%s","bid":%v,"ask":%v,"spread":0.5,)"
                    R"("timestamp":%d,"lp":"%s"})",
                    symbol, bid, ask, timestamp, lp);
}

inline std::string goldTick(double bid, double ask, std::int64_t timestamp = 1765771200) {
  return tickMessage("XAUUSD", bid, ask, timestamp);
}

// The local date (YYYY-MM-DD) this test program names tick files after, and
// points the runs it makes at (testConfig): taken once, at its first use, so
// that midnight during the tests changes nothing. A program the tests start
// as a child takes its own date.
inline const std::string& testDay() {
  static const std::string day = localDate(std::time(nullptr));
  return day;
}

// A fresh empty directory under the system's temp directory.
inline std::filesystem::path freshDirectory(std::string_view name) {
  auto dir =
      std::filesystem::temp_directory_path() /
      (std::string(name) + "-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline RunConfig testConfig(unsigned short port, const std::filesystem::path& tickDirectory = {}) {
  RunConfig config;
  config.host = "127.0.0.1";
  config.port = port;
  config.window = std::chrono::milliseconds(600);
  config.tickFiles = {tickDirectory.empty() ? "/nonexistent/ticks" : tickDirectory.string(),
                      std::chrono::milliseconds(10), 3, testDay()};
  config.httpTimeout = std::chrono::seconds(5);
  config.handshakeTimeout = std::chrono::seconds(5);
  return config;
}

// A port on loopback with nothing listening on it.
unsigned short closedPort();

// A listener on another loopback address, 127.0.0.2, that only tells whether
// anyone connected: the kernel completes a connection without an accept.
struct OtherLoopbackHost {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor{io, {boost::asio::ip::make_address("127.0.0.2"), 0}};

  unsigned short port() const { return acceptor.local_endpoint().port(); }
  bool connectedTo() {
    acceptor.non_blocking(true);
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    acceptor.accept(socket, ec);
    return !ec;
  }
};

}  // namespace quotecheck
