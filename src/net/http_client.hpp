// A small HTTP/1.1 client over plain TCP: one exchange per connection,
// redirects followed (a 307 or 308 that would send the body to another host
// is an error instead), every exchange within a time limit.
#pragma once

#include "base/clock.hpp"
#include "net/timed_socket.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace quotecheck {

struct HttpConnection {
  boost::asio::io_context io;
  TimedSocket stream{io};
};

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string url;     // http://host:port/path
  std::string contentType;
  std::string body;                      // sent with its length declared
  std::chrono::milliseconds timeout{0};  // for each exchange of the chain (kHttpTimeout)
  // The run's own deadline: no exchange of the chain runs past it.
  Clock::time_point deadline = Clock::time_point::max();
  int cancelFd = -1;  // a CancelSignal's (timed_socket.hpp): ends every wait once raised
  // true: the body is read until its first JSON value is over (see
  // JsonValueScan), it ends, or kMaxHttpBody bytes have come; false: only the
  // status line and headers are read.
  bool readBody = false;
};

struct HttpResponse {
  int status = 0;
  std::string body;                            // what arrived of it, when asked for
  std::unique_ptr<HttpConnection> connection;  // open until the response is released
};

struct HttpResult {
  HttpResponse response;
  std::string error;  // set when no response arrived at all
};

// Largest body read; a login answer is a few hundred bytes.
inline constexpr std::size_t kMaxHttpBody = 1024 * 1024;
// Largest status line and header block taken as an answer.
inline constexpr std::size_t kMaxHttpHeader = 64 * 1024;
// Redirects followed in a row before giving up.
inline constexpr int kMaxRedirects = 10;

HttpResult httpExchange(const HttpRequest& request);

}  // namespace quotecheck
