// A raw TCP client for the servers' own tests: bytes out exactly as given,
// the answer read until the server closes.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>

#include <string>

namespace quotecheck {

// Sends `bytes` and reads until the server closes, at most 10 s.
inline std::string rawExchange(unsigned short port, const std::string& bytes) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  timeval limit{10, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  boost::system::error_code ec;
  boost::asio::write(socket, boost::asio::buffer(bytes), ec);
  std::string data;
  boost::asio::read(socket, boost::asio::dynamic_buffer(data), ec);
  return data;
}

inline std::string statusLine(const std::string& reply) {
  return reply.substr(0, reply.find("\r\n"));
}

}  // namespace quotecheck
