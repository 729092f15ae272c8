// A TCP socket for Beast's synchronous HTTP and WebSocket code whose reads and
// writes give up at a deadline. Asio's own synchronous operations wait without
// limit, so every operation here first waits for readiness with poll(2).
//
// Another thread may end a blocked operation by shutting the descriptor down
// (`shutdownNow`): the pending read then sees end of stream. The descriptor
// itself is closed only when the socket is destroyed, so it cannot be reused
// under a thread that still holds its number.
#pragma once

#include "net/wait_ready.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quotecheck {

// Limits on a connection read for a long time, each off at zero. After
// `pingInterval` with nothing received, `sendPing` is called once; nothing
// received within `pongTimeout` after it ends the read with
// WatchError::pingTimeout, and nothing at all for `idleLimit` with
// WatchError::readIdle. Anything received counts as an answer.
struct ReadWatch {
  std::chrono::milliseconds pingInterval{0};
  std::chrono::milliseconds pongTimeout{0};
  std::chrono::milliseconds idleLimit{0};
  std::function<boost::system::error_code()> sendPing;
  Clock::time_point lastHeard{};
  Clock::time_point pingSent{};  // epoch: no ping waits for its answer
  bool active() const { return pingInterval.count() > 0 || idleLimit.count() > 0; }
};

enum class WatchError { pingTimeout = 1, readIdle };
boost::system::error_code watchError(WatchError which);

struct TimedSocket {
  explicit TimedSocket(boost::asio::io_context& io) : socket(io) {}

  boost::asio::ip::tcp::socket socket;
  // Every read and write fails with `timed_out` once this passes.
  Clock::time_point deadline = Clock::time_point::max();
  // Each write may also take at most this long (zero: no limit of its own).
  std::chrono::milliseconds writeLimit{0};
  // Called before each read from the kernel, once everything the previous
  // one delivered has been taken: before every wait for the network too.
  std::function<void()> beforeReceiving;
  ReadWatch watch;
  int cancelFd = -1;  // a CancelSignal's (cancel_signal.hpp); -1: none

  // Bytes received ahead of what the reader above asked for. The WebSocket
  // stream asks for 1536 bytes at a time, a dozen tick messages, so a busy
  // feed would cost a system call per dozen ticks; taking whatever has
  // arrived, up to kReadAhead, costs one per several hundred (flood, with the
  // per-thread parser and the quick tick line: 0.85-1.17 -> 0.55-0.68 µs a tick).
  static constexpr std::size_t kReadAhead = 64 * 1024;
  std::unique_ptr<char[]> ahead;
  std::size_t aheadBegin = 0;
  std::size_t aheadEnd = 0;

  using executor_type = boost::asio::ip::tcp::socket::executor_type;
  executor_type get_executor() { return socket.get_executor(); }

  std::size_t readSome(boost::asio::mutable_buffer buffer, boost::system::error_code& ec);
  std::size_t writeSome(boost::asio::const_buffer buffer, boost::system::error_code& ec);

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
    return readSome(firstNonEmpty<boost::asio::mutable_buffer>(buffers), ec);
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    boost::system::error_code ec;
    std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers, boost::system::error_code& ec) {
    return writeSome(firstNonEmpty<boost::asio::const_buffer>(buffers), ec);
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers) {
    boost::system::error_code ec;
    std::size_t n = write_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

 private:
  std::size_t receive(char* data, std::size_t size, boost::system::error_code& ec);
  bool waitForData(boost::system::error_code& ec);

  template <class Buffer, class Buffers>
  static Buffer firstNonEmpty(const Buffers& buffers) {
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers); ++it) {
      Buffer buffer(*it);
      if (buffer.size() > 0) return buffer;
    }
    return Buffer();
  }
};

// A step's deadline within the run's: `limit` from now, or the run's
// `runDeadline` when that comes first.
Clock::time_point stepDeadline(Clock::duration limit, Clock::time_point runDeadline);

// Whether `ec` is the run's deadline cutting a step of `stream`: a time-out
// while the socket's deadline was the run's (stepDeadline chose it), not the
// step's own limit.
bool cutAtRunDeadline(const boost::system::error_code& ec, const TimedSocket& stream,
                      Clock::time_point runDeadline);

// Resolves `host` and connects to the first address that answers, all before
// the socket's deadline and until its cancel signal is raised.
boost::system::error_code connectTimed(boost::asio::io_context& io, TimedSocket& stream,
                                       const std::string& host, unsigned short port);

// Shuts both directions of the connection down without closing the
// descriptor; safe to call from any thread while another one reads.
void shutdownNow(int fd);

// How Beast ends a WebSocket connection on this socket (after a close
// handshake or a failure): shut it down, keep the descriptor until destroyed.
void teardown(boost::beast::role_type role, TimedSocket& stream, boost::system::error_code& ec);

template <class Handler>
void async_teardown(boost::beast::role_type role, TimedSocket& stream, Handler&& handler) {
  boost::system::error_code ec;
  teardown(role, stream, ec);
  boost::asio::post(stream.get_executor(),
                    [h = std::forward<Handler>(handler), ec]() mutable { h(ec); });
}

}  // namespace quotecheck
