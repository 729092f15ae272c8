// The WebSocket connection to the backend's quote feed.
#pragma once

#include "base/clock.hpp"
#include "net/feed_end.hpp"

#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quotecheck {

// The open feed: a WebSocket stream over a timed socket (feed_socket.hpp).
// Only declared here, so that the files that pass it around do not compile
// Beast's WebSocket headers.
struct FeedConnection;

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

// How a feed held open for long is kept honest, each off at zero: a ping after
// `pingInterval` with nothing received, answered within `pongTimeout`, and at
// most `idleLimit` with nothing at all received.
struct FeedKeepalive {
  std::chrono::milliseconds pingInterval{0};
  std::chrono::milliseconds pongTimeout{0};
  std::chrono::milliseconds idleLimit{0};
};

// How the feed is opened: a WebSocket client with default settings (no extra
// request headers, no subprotocol, no compression, no proxy); only the time
// the opening may take is ours to choose.
struct FeedDialer {
  std::chrono::milliseconds handshakeTimeout{0};  // connect included (kHandshakeTimeout)
  // The run's own deadline, when it comes before the handshake's limit.
  Clock::time_point deadline = Clock::time_point::max();
  FeedKeepalive keepalive{};
  int cancelFd = -1;  // a CancelSignal's (timed_socket.hpp): ends every wait once raised
};

// The opening handshake, all within the dialer's time limit. A target holding
// bytes that cannot stand in a request target (controls, space, DEL,
// non-ASCII) is never sent.
FeedOpening openFeed(const FeedEndpoint& endpoint, const FeedDialer& dialer);

// Reads the next whole data message (text or binary) into `message`; none
// when one was read, else how the feed ended. Pings are answered with pongs
// and a close frame with a close frame carrying the same status code, each
// answer within one second. The dialer's keepalive pings the backend while it
// is silent.
std::optional<FeedEnd> readFeedMessage(FeedConnection& conn, boost::beast::flat_buffer& message);

// Drops the TCP connection at once: no close frame, no handshake awaited. Safe
// while another thread reads; its read then fails, with `feedClosing` already
// true.
void closeFeedNow(FeedConnection& conn);

// Whether the run has begun to close the feed: the read error that closing
// causes is the run's own doing, not the backend's.
bool feedClosing(const FeedConnection& conn);

// Has the reading thread call `call` each time it has taken everything the
// socket delivered and is about to read it again, perhaps to wait: where a
// reader that gathers its output lets it out, once per socket read.
void callBeforeReceiving(FeedConnection& conn, std::function<void()> call);

}  // namespace quotecheck
