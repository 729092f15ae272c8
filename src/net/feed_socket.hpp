// Inside the feed connection: the WebSocket stream and what closing it needs.
#pragma once

#include "net/feed_connection.hpp"
#include "net/timed_socket.hpp"

#include <boost/beast/websocket/stream.hpp>

#include <atomic>

namespace quotecheck {

struct FeedConnection {
  boost::asio::io_context io;
  // No permessage-deflate: the feed is opened with default settings, which
  // offer no extension.
  boost::beast::websocket::stream<TimedSocket, false> ws{io};
  // The descriptor, kept apart so that closing from the run's thread never
  // touches the socket object the reader is using.
  int fd = -1;
  // Set by the run's end before it drops the connection.
  std::atomic<bool> closing{false};
};

}  // namespace quotecheck
