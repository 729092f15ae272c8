#include "net/timed_socket.hpp"

#include "net/loopback_name.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/connect.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quotecheck {

namespace {

// Waits until the descriptor is ready for `events` or the deadline passes.
bool waitReady(int fd, short events, Clock::time_point deadline, boost::system::error_code& ec) {
  for (;;) {
    int timeoutMs = -1;
    if (deadline != Clock::time_point::max()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        ec = boost::asio::error::timed_out;
        return false;
      }
      // Round up so the wait never ends a little before the deadline.
      timeoutMs = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
    }
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, timeoutMs);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      ec = boost::system::error_code(errno, boost::system::system_category());
      return false;
    }
  }
}

}  // namespace

std::size_t TimedSocket::readSome(boost::asio::mutable_buffer buffer,
                                  boost::system::error_code& ec) {
  ec = {};
  if (buffer.size() == 0) return 0;
  if (aheadBegin == aheadEnd) {
    if (buffer.size() >= kReadAhead)
      return receive(static_cast<char*>(buffer.data()), buffer.size(), ec);
    if (!ahead) ahead = std::make_unique_for_overwrite<char[]>(kReadAhead);
    aheadBegin = 0;
    aheadEnd = receive(ahead.get(), kReadAhead, ec);
    if (ec) return 0;
  }
  std::size_t n = std::min(buffer.size(), aheadEnd - aheadBegin);
  std::memcpy(buffer.data(), ahead.get() + aheadBegin, n);
  aheadBegin += n;
  return n;
}

std::size_t TimedSocket::receive(char* data, std::size_t size, boost::system::error_code& ec) {
  if (beforeReceiving) beforeReceiving();
  // Data first, the wait only when there is none: a busy feed then costs one
  // call per read.
  for (;;) {
    ssize_t n = ::recv(socket.native_handle(), data, size, MSG_DONTWAIT);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) {
      ec = boost::asio::error::eof;
      return 0;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      ec = boost::system::error_code(errno, boost::system::system_category());
      return 0;
    }
    if (errno != EINTR && !waitReady(socket.native_handle(), POLLIN, deadline, ec)) return 0;
  }
}

std::size_t TimedSocket::writeSome(boost::asio::const_buffer buffer,
                                   boost::system::error_code& ec) {
  ec = {};
  if (buffer.size() == 0) return 0;
  Clock::time_point until = deadline;
  if (writeLimit.count() > 0) until = std::min(until, Clock::now() + writeLimit);
  for (;;) {
    if (!waitReady(socket.native_handle(), POLLOUT, until, ec)) return 0;
    ssize_t n =
        ::send(socket.native_handle(), buffer.data(), buffer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      ec = boost::system::error_code(errno, boost::system::system_category());
      return 0;
    }
  }
}

boost::system::error_code connectTimed(boost::asio::io_context& io, TimedSocket& stream,
                                       const std::string& host, unsigned short port) {
  namespace net = boost::asio;
  boost::system::error_code ec;
  auto endpoints = loopbackEndpoints(host, port);
  if (endpoints.empty()) {
    net::ip::tcp::resolver resolver(io);
    auto resolved = resolver.resolve(host, std::to_string(port), ec);
    if (ec) return ec;
    endpoints.assign(resolved.begin(), resolved.end());
  }

  bool finished = false;
  net::async_connect(stream.socket, endpoints,
                     [&](boost::system::error_code result, const net::ip::tcp::endpoint&) {
                       ec = result;
                       finished = true;
                     });
  io.restart();
  if (stream.deadline == Clock::time_point::max()) {
    io.run();
  } else {
    io.run_until(stream.deadline);
  }
  if (!finished) {
    stream.socket.close();  // cancels the attempt
    io.restart();
    io.run();
    return net::error::timed_out;
  }
  return ec;
}

void shutdownNow(int fd) {
  ::shutdown(fd, SHUT_RDWR);
}

void teardown(boost::beast::role_type, TimedSocket& stream, boost::system::error_code& ec) {
  ec = {};
  shutdownNow(stream.socket.native_handle());
}

}  // namespace quotecheck
