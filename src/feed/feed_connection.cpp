#include "feed/feed_connection.hpp"

#include "feed/feed_socket.hpp"
#include "feed/url_host.hpp"

#include "console/format.hpp"
#include "console/log.hpp"

#include <boost/beast/http/status.hpp>
#include <boost/beast/websocket/error.hpp>

namespace quotecheck {

namespace websocket = boost::beast::websocket;

namespace {

bool fitsRequestTarget(const std::string& target) {
  for (unsigned char c : target)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

// Feed URL for messages: the token is never part of it.
std::string feedUrl(const FeedEndpoint& endpoint) {
  return formatText("ws://%s:%d/ws", urlHost(endpoint.host), endpoint.port);
}

}  // namespace

FeedOpening openFeed(const FeedEndpoint& wsURL, const FeedDialer& dialer) {
  std::string url = feedUrl(wsURL);
  if (!fitsRequestTarget(wsURL.target))
    return {nullptr, url + ": the token holds characters that cannot be sent in a URL"};

  auto conn = std::make_shared<FeedConnection>();
  TimedSocket& socket = conn->ws.next_layer();
  socket.deadline = Clock::now() + dialer.handshakeTimeout;
  if (auto ec = connectTimed(conn->io, socket, wsURL.host, wsURL.port))
    return {nullptr, url + ": " + ec.message()};
  conn->fd = socket.socket.native_handle();

  websocket::response_type answer;
  boost::system::error_code ec;
  std::string host = urlHost(wsURL.host) + ":" + std::to_string(wsURL.port);
  conn->ws.handshake(answer, host, wsURL.target, ec);
  if (ec == websocket::error::upgrade_declined) {
    return {nullptr, formatText("%s: handshake answered with HTTP %d %s", url, answer.result_int(),
                                std::string(answer.reason()))};
  }
  if (ec) return {nullptr, url + ": handshake failed: " + ec.message()};

  socket.deadline = Clock::time_point::max();
  socket.writeLimit = std::chrono::seconds(1);
  // Lines the reader deferred reach the console before it waits for more.
  socket.beforeWaiting = flushLog;
  conn->ws.read_message_max(kMaxFeedMessage);
  return {conn, {}};
}

std::string readFeedMessage(FeedConnection& conn, boost::beast::flat_buffer& message) {
  boost::system::error_code ec;
  conn.ws.read(message, ec);
  if (!ec) return {};
  if (ec == websocket::error::closed) {
    const websocket::close_reason& reason = conn.ws.reason();
    // A close frame may carry no code at all; Beast shows that as 0.
    std::string text =
        reason.code == websocket::close_code::none
            ? std::string("the backend closed the feed without a status code")
            : "the backend closed the feed with status " + std::to_string(reason.code);
    if (!reason.reason.empty())
      text += " (" + std::string(reason.reason.data(), reason.reason.size()) + ")";
    return text;
  }
  if (ec == boost::asio::error::eof) return "the connection was closed without a close frame";
  if (ec == websocket::error::message_too_big)
    return formatText("a feed message is larger than %d bytes", kMaxFeedMessage);
  return ec.message();
}

void closeFeedNow(FeedConnection& conn) {
  conn.closing = true;
  shutdownNow(conn.fd);
}

bool feedClosing(const FeedConnection& conn) {
  return conn.closing;
}

}  // namespace quotecheck
