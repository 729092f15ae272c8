#include "support/raw_client.hpp"

#include "net/wait_ready.hpp"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quotecheck {

namespace {

RawRead readWithin(int fd, std::chrono::milliseconds limit, bool untilClosed) {
  RawRead read;
  const Clock::time_point deadline = Clock::now() + limit;
  char buffer[4096];
  for (;;) {
    if (!waitReady(fd, POLLIN, deadline, -1, read.ec)) return read;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read.ec = {errno, boost::system::system_category()};
      return read;
    }
    if (got == 0) {
      read.ec = boost::asio::error::eof;
      return read;
    }
    read.data.append(buffer, static_cast<std::size_t>(got));
    if (!untilClosed) return read;
  }
}

}  // namespace

bool RawRead::timedOut() const {
  return ec == boost::asio::error::timed_out;
}

RawRead readUntilClosed(int fd, std::chrono::milliseconds limit) {
  return readWithin(fd, limit, true);
}

RawRead readSomeWithin(int fd, std::chrono::milliseconds limit) {
  return readWithin(fd, limit, false);
}

std::string rawExchange(unsigned short port, const std::string& bytes) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  boost::system::error_code ec;
  boost::asio::write(socket, boost::asio::buffer(bytes), ec);
  RawRead answer = readUntilClosed(socket.native_handle(), std::chrono::seconds(10));
  if (answer.timedOut())
    ADD_FAILURE() << "the server did not close within 10 s after answering "
                  << std::string_view(bytes).substr(0, std::min<std::size_t>(bytes.find('\r'), 60));
  return answer.data;
}

}  // namespace quotecheck
