#include "net/timed_socket.hpp"

#include "net/loopback_name.hpp"
#include "net/name_lookup.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/connect.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quotecheck {

namespace {

struct WatchCategory : boost::system::error_category {
  const char* name() const noexcept override { return "read watch"; }
  std::string message(int value) const override {
    return value == static_cast<int>(WatchError::pingTimeout) ? "no answer to a ping in time"
                                                              : "nothing received for too long";
  }
};

}  // namespace

boost::system::error_code watchError(WatchError which) {
  static const WatchCategory category;
  return {static_cast<int>(which), category};
}

bool TimedSocket::waitForData(boost::system::error_code& ec) {
  for (;;) {
    Clock::time_point until = deadline;
    if (watch.active()) {
      const auto now = Clock::now();
      auto limit = [&](Clock::time_point at, WatchError error) {
        if (now >= at) ec = watchError(error);
        until = std::min(until, at);
        return now >= at;
      };
      if (watch.idleLimit.count() > 0 &&
          limit(watch.lastHeard + watch.idleLimit, WatchError::readIdle))
        return false;
      if (watch.pingSent != Clock::time_point{}) {
        if (limit(watch.pingSent + watch.pongTimeout, WatchError::pingTimeout)) return false;
      } else if (watch.pingInterval.count() > 0) {
        if (now >= watch.lastHeard + watch.pingInterval) {
          if (watch.sendPing) ec = watch.sendPing();
          if (ec) return false;
          watch.pingSent = now;
          continue;
        }
        until = std::min(until, watch.lastHeard + watch.pingInterval);
      }
    }
    if (waitReady(socket.native_handle(), POLLIN, until, cancelFd, ec)) return true;
    // A watch's own time passed, not the socket's deadline: look again.
    if (ec == boost::asio::error::timed_out && until < deadline) {
      ec = {};
      continue;
    }
    return false;
  }
}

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
    if (n > 0) {
      if (watch.active()) {
        watch.lastHeard = Clock::now();
        watch.pingSent = {};
      }
      return static_cast<std::size_t>(n);
    }
    if (n == 0) {
      ec = boost::asio::error::eof;
      return 0;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      ec = boost::system::error_code(errno, boost::system::system_category());
      return 0;
    }
    if (errno != EINTR && !waitForData(ec)) return 0;
  }
}

std::size_t TimedSocket::writeSome(boost::asio::const_buffer buffer,
                                   boost::system::error_code& ec) {
  ec = {};
  if (buffer.size() == 0) return 0;
  Clock::time_point until = deadline;
  if (writeLimit.count() > 0) until = std::min(until, Clock::now() + writeLimit);
  for (;;) {
    if (!waitReady(socket.native_handle(), POLLOUT, until, cancelFd, ec)) return 0;
    ssize_t n =
        ::send(socket.native_handle(), buffer.data(), buffer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      ec = boost::system::error_code(errno, boost::system::system_category());
      return 0;
    }
  }
}

Clock::time_point stepDeadline(Clock::duration limit, Clock::time_point runDeadline) {
  return std::min(Clock::now() + limit, runDeadline);
}

bool cutAtRunDeadline(const boost::system::error_code& ec, const TimedSocket& stream,
                      Clock::time_point runDeadline) {
  return ec == boost::asio::error::timed_out && runDeadline <= stream.deadline;
}

boost::system::error_code connectTimed(boost::asio::io_context& io, TimedSocket& stream,
                                       const std::string& host, unsigned short port) {
  namespace net = boost::asio;
  boost::system::error_code ec;
  auto endpoints = loopbackEndpoints(host, port);
  if (endpoints.empty()) {
    endpoints = lookupName(host, port, stream.deadline, stream.cancelFd, ec);
    if (ec) return ec;
  }

  bool finished = false;
  net::async_connect(stream.socket, endpoints,
                     [&](boost::system::error_code result, const net::ip::tcp::endpoint&) {
                       ec = result;
                       finished = true;
                     });
  io.restart();
  // In slices, so that a raised cancel signal ends a connect that hangs (a
  // remote host dropping the SYN) within a tenth of a second.
  bool cancelled = false;
  while (!finished && Clock::now() < stream.deadline && !cancelled) {
    io.run_until(std::min(stream.deadline, Clock::now() + std::chrono::milliseconds(100)));
    pollfd entry{stream.cancelFd, POLLIN, 0};
    cancelled = stream.cancelFd >= 0 && ::poll(&entry, 1, 0) > 0;
  }
  if (!finished) {
    stream.socket.close();  // cancels the attempt
    io.restart();
    io.run();
    return cancelled ? net::error::operation_aborted : net::error::timed_out;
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
