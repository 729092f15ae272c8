// The WebSocket connection to the backend's quote feed.
#pragma once

#include "feed/timed_socket.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace quotecheck {

struct FeedConnection {
  boost::asio::io_context io;
  // No permessage-deflate: the feed is opened with default settings, which
  // offer no extension.
  boost::beast::websocket::stream<TimedSocket, false> ws{io};
  // The descriptor, kept apart so that closing from the run's thread never
  // touches the socket object the reader is using.
  int fd = -1;
  // Set by the run's end before it drops the connection: the read error that
  // drop causes is the run's own doing, not the backend's.
  std::atomic<bool> closing{false};
};

struct FeedEndpoint {
  std::string host;
  unsigned short port = 0;
  std::string target;  // "/ws" or "/ws?token=..."; never shown in messages
};

struct FeedOpening {
  std::shared_ptr<FeedConnection> conn;  // set when the feed is open
  std::string error;                     // why it is not, otherwise
};

// Largest data message the reader accepts; real tick messages are a few
// hundred bytes, so this only stops a hostile feed from exhausting memory.
inline constexpr std::size_t kMaxFeedMessage = 4 * 1024 * 1024;

// How the feed is opened: a WebSocket client with default settings (no extra
// request headers, no subprotocol, no compression, no proxy); only the time
// the opening may take is ours to choose.
struct FeedDialer {
  std::chrono::milliseconds handshakeTimeout{0};  // connect included (kHandshakeTimeout)
};

// The opening handshake, all within the dialer's time limit. A target holding
// bytes that cannot stand in a request target (controls, space, DEL,
// non-ASCII) is never sent.
FeedOpening openFeed(const FeedEndpoint& wsURL, const FeedDialer& dialer);

// Reads the next whole data message (text or binary) into `message`. Pings are
// answered with pongs and a close frame with a close frame carrying the same
// status code, each answer within one second. Returns the error in words, or
// an empty text.
std::string readFeedMessage(FeedConnection& conn, boost::beast::flat_buffer& message);

// Drops the TCP connection at once: no close frame, no handshake awaited. Safe
// while another thread reads; its read then fails, with `closing` already set.
void closeFeedNow(FeedConnection& conn);

}  // namespace quotecheck
