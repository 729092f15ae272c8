// A raw TCP client for the servers' own tests: bytes out exactly as given,
// and every read of the answer bounded, so that a server that never answers
// or never closes fails the test instead of holding it.
#pragma once

#include <boost/system/error_code.hpp>

#include <chrono>
#include <string>
#include <string_view>

namespace quotecheck {

struct RawRead {
  std::string data;
  // eof: the other end closed; timed_out: the limit passed first; or the
  // read's error (a reset).
  boost::system::error_code ec;
  bool timedOut() const;
};

// Reads from `fd` (a socket or a pipe) until the other end closes or
// `limit` passes.
RawRead readUntilClosed(int fd, std::chrono::milliseconds limit);

// The first bytes that come on `fd`, within `limit`.
RawRead readSomeWithin(int fd, std::chrono::milliseconds limit);

// Sends `bytes` and reads until the server closes; a test failure, naming
// the request, when it has not closed within 10 s.
std::string rawExchange(unsigned short port, const std::string& bytes);

inline std::string statusLine(const std::string& reply) {
  return reply.substr(0, reply.find("\r\n"));
}

}  // namespace quotecheck
