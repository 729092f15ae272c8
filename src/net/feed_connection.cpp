#include "net/feed_connection.hpp"

#include "net/feed_socket.hpp"
#include "net/url_host.hpp"

#include "base/format.hpp"

#include <boost/beast/http/status.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>

namespace quotecheck {

namespace websocket = boost::beast::websocket;

namespace {

bool fitsRequestTarget(const std::string& target) {
  for (unsigned char c : target)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

// Feed URL for messages: the target's path, never its query, which holds
// the token.
std::string feedUrl(const FeedEndpoint& endpoint) {
  const std::string_view target = endpoint.target;
  return formatText("ws://%s:%d%s", urlHost(endpoint.host), endpoint.port,
                    target.substr(0, target.find('?')));
}

}  // namespace

FeedOpening openFeed(const FeedEndpoint& endpoint, const FeedDialer& dialer) {
  std::string url = feedUrl(endpoint);
  if (!fitsRequestTarget(endpoint.target))
    return {nullptr, url + ": the token holds characters that cannot be sent in a URL"};

  std::shared_ptr<FeedConnection> conn;
  try {
    conn = std::make_shared<FeedConnection>();
  } catch (const boost::system::system_error& e) {
    // Asio throws when it cannot have a descriptor for its reactor (EMFILE).
    return {nullptr, url + ": " + e.code().message()};
  }
  TimedSocket& socket = conn->ws.next_layer();
  socket.cancelFd = dialer.cancelFd;
  socket.deadline = stepDeadline(dialer.handshakeTimeout, dialer.deadline);
  // A time-out that the run's deadline set is told apart: the run was cut.
  auto cut = [&](const boost::system::error_code& ec) {
    return cutAtRunDeadline(ec, socket, dialer.deadline);
  };
  const std::string cutText = url + ": cut at the run's deadline";
  if (auto ec = connectTimed(conn->io, socket, endpoint.host, endpoint.port))
    return {nullptr, cut(ec) ? cutText : url + ": " + ec.message()};
  conn->fd = socket.socket.native_handle();

  websocket::response_type answer;
  boost::system::error_code ec;
  std::string host = urlHost(endpoint.host) + ":" + std::to_string(endpoint.port);
  conn->ws.handshake(answer, host, endpoint.target, ec);
  if (ec == websocket::error::upgrade_declined) {
    return {nullptr, formatText("%s: handshake answered with HTTP %d %s", url, answer.result_int(),
                                std::string(answer.reason()))};
  }
  if (cut(ec)) return {nullptr, cutText};
  if (ec) return {nullptr, url + ": handshake failed: " + ec.message()};

  socket.deadline = Clock::time_point::max();
  socket.writeLimit = std::chrono::seconds(1);
  socket.watch.pingInterval = dialer.keepalive.pingInterval;
  socket.watch.pongTimeout = dialer.keepalive.pongTimeout;
  socket.watch.idleLimit = dialer.keepalive.idleLimit;
  socket.watch.lastHeard = Clock::now();
  // Written under Beast, which only reads while the watch runs: an empty,
  // masked ping frame (a client's frames are masked; the key hides nothing).
  socket.watch.sendPing = [&socket] {
    static constexpr unsigned char kPing[] = {0x89, 0x80, 0x5a, 0x17, 0xc3, 0x3e};
    boost::system::error_code ec;
    for (std::size_t sent = 0; sent < sizeof kPing && !ec;)
      sent += socket.writeSome(boost::asio::buffer(kPing + sent, sizeof kPing - sent), ec);
    return ec;
  };
  conn->ws.read_message_max(kMaxFeedMessage);
  return {conn, {}};
}

std::optional<FeedEnd> readFeedMessage(FeedConnection& conn, boost::beast::flat_buffer& message) {
  boost::system::error_code ec;
  conn.ws.read(message, ec);
  if (!ec) return std::nullopt;
  if (ec == websocket::error::closed) {
    const websocket::close_reason& reason = conn.ws.reason();
    // A close frame may carry no code at all; Beast shows that as 0.
    std::string text =
        reason.code == websocket::close_code::none
            ? std::string("the backend closed the feed without a status code")
            : "the backend closed the feed with status " + std::to_string(reason.code);
    if (!reason.reason.empty())
      text += " (" + std::string(reason.reason.data(), reason.reason.size()) + ")";
    return FeedEnd{FeedEndCause::closeFrame, reason.code, std::move(text)};
  }
  if (ec == boost::asio::error::eof)
    return FeedEnd{FeedEndCause::readError, 0, "the connection was closed without a close frame"};
  if (ec == websocket::error::message_too_big)
    return FeedEnd{FeedEndCause::messageTooLarge, 0,
                   formatText("a feed message is larger than %d bytes", kMaxFeedMessage)};
  if (ec == watchError(WatchError::pingTimeout))
    return FeedEnd{
        FeedEndCause::pingTimeout, 0,
        formatText("no answer to a ping within %.0f s",
                   std::chrono::duration<double>(conn.ws.next_layer().watch.pongTimeout).count())};
  if (ec == watchError(WatchError::readIdle))
    return FeedEnd{
        FeedEndCause::readIdle, 0,
        formatText("nothing received for %.0f s",
                   std::chrono::duration<double>(conn.ws.next_layer().watch.idleLimit).count())};
  return FeedEnd{FeedEndCause::readError, 0, ec.message()};
}

void closeFeedNow(FeedConnection& conn) {
  conn.closing = true;
  shutdownNow(conn.fd);
}

bool feedClosing(const FeedConnection& conn) {
  return conn.closing.load(std::memory_order_relaxed);
}

void callBeforeReceiving(FeedConnection& conn, std::function<void()> call) {
  conn.ws.next_layer().beforeReceiving = std::move(call);
}

}  // namespace quotecheck
