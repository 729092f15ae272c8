// Live feed sessions. Everything here runs on the io_context thread, so the
// sessions need no lock of their own; records go through the state's mutex.
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <algorithm>
#include <deque>

#include "stand_in_state.hpp"

namespace quotecheck::backend {

struct LiveSession {
  LiveSession(StandInState& s, tcp::socket socket, Request r, std::size_t i)
      : st(s), ws(std::move(socket)), request(std::move(r)), index(i), timer(ws.get_executor()) {}

  StandInState& st;
  websocket::stream<tcp::socket> ws;
  Request request;
  std::size_t index;
  net::steady_timer timer;
  beast::flat_buffer readBuffer;
  std::deque<std::shared_ptr<const std::string>> queue;
  std::uint64_t flooded = 0;
  bool open = false;  // the upgrade is answered; writes may start
  bool writing = false;
  bool closeDue = false;  // a close frame goes out once the current write is done
  bool closing = false;
  bool over = false;
};

namespace {

using Session = std::shared_ptr<LiveSession>;

void finish(const Session& s) {
  if (s->over) return;
  s->over = true;
  error_code ec;
  s->timer.cancel();
  auto& socket = beast::get_lowest_layer(s->ws);
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
  std::erase(s->st.live, s);
  updateFeed(s->st, s->index, [](FeedRecord& r) { r.ended = true; });
}

void pump(const Session& s);

void writeText(const Session& s, std::shared_ptr<const std::string> message) {
  s->writing = true;
  s->ws.text(true);
  s->ws.async_write(net::buffer(*message), [s, message](error_code ec, std::size_t) {
    s->writing = false;
    if (ec) return finish(s);
    pump(s);
  });
}

// The flood measures the reader, so the sender should cost little per
// message: frames are made in batches and written straight onto the socket,
// between the stream's own writes.
void writeFloodBatch(const Session& s) {
  const FeedBehaviour& feed = s->st.config.feed;
  auto batch = std::make_shared<std::string>();
  for (int i = 0; i < 256 && s->flooded < feed.floodCount; ++i)
    *batch += serverFrame(0x1, feed.flood(s->flooded++));
  s->writing = true;
  net::async_write(beast::get_lowest_layer(s->ws), net::buffer(*batch),
                   [s, batch](error_code ec, std::size_t) {
                     s->writing = false;
                     if (ec) return finish(s);
                     const FeedBehaviour& feed = s->st.config.feed;
                     if (feed.closeAfterFlood && s->flooded == feed.floodCount) s->closeDue = true;
                     pump(s);
                   });
}

// Starts the next write: queued messages first, then a due close frame, then
// the rest of a flood.
void pump(const Session& s) {
  if (!s->open || s->writing || s->closing || s->over) return;
  const FeedBehaviour& feed = s->st.config.feed;
  if (!s->queue.empty()) {
    auto message = std::move(s->queue.front());
    s->queue.pop_front();
    return writeText(s, std::move(message));
  }
  if (s->closeDue) {
    s->closing = true;
    bool flooded = feed.closeAfterFlood && s->flooded == feed.floodCount;
    websocket::close_reason reason =
        flooded ? websocket::close_reason(websocket::close_code::normal, "flood done")
                : websocket::close_reason(websocket::close_code::going_away, "feed closed");
    return s->ws.async_close(reason, [s](error_code) { finish(s); });
  }
  if (s->flooded < feed.floodCount && feed.flood) writeFloodBatch(s);
}

void readNext(const Session& s) {
  s->ws.async_read(s->readBuffer, [s](error_code ec, std::size_t) {
    if (ec) return finish(s);
    s->readBuffer.clear();
    readNext(s);
  });
}

void startTimer(const Session& s) {
  const FeedBehaviour& feed = s->st.config.feed;
  bool dropping = feed.dropAfter.count() > 0;
  auto after = dropping ? feed.dropAfter : feed.closeAfter;
  if (feed.flapEvery.count() > 0) {
    dropping = s->st.flapped++ % 2 == 1;
    after = feed.flapEvery;
  }
  if (after.count() <= 0) return;
  s->timer.expires_after(after);
  s->timer.async_wait([s, dropping](error_code ec) {
    if (ec || s->over) return;
    if (dropping) return finish(s);  // no close frame, just the TCP connection going
    s->closeDue = true;
    pump(s);
  });
}

void start(const Session& s) {
  {
    std::lock_guard lock(s->st.mutex);
    if (s->st.stopping) return finish(s);
  }
  s->st.live.push_back(s);
  s->ws.auto_fragment(false);
  s->ws.control_callback([st = &s->st, ws = &s->ws, index = s->index](websocket::frame_type kind,
                                                                      beast::string_view payload) {
    if (kind == websocket::frame_type::pong)
      updateFeed(*st, index, [&](FeedRecord& r) { r.pongs.emplace_back(payload); });
    else if (kind == websocket::frame_type::close)
      recordClose(*st, index, ws->reason(), true);
  });
  s->ws.async_accept(s->request, [s](error_code ec) {
    if (ec || s->over) return finish(s);
    s->open = true;
    updateFeed(s->st, s->index, [](FeedRecord& r) { r.upgraded = true; });
    startTimer(s);
    readNext(s);
    pump(s);
  });
}

}  // namespace

void joinLiveFeed(StandInState& st, tcp::socket socket, Request request, std::size_t index) {
  auto s = std::make_shared<LiveSession>(st, std::move(socket), std::move(request), index);
  net::post(st.ioc, [s] { start(s); });
}

void deliverToLiveFeeds(StandInState& st, const std::shared_ptr<const std::string>& message) {
  for (const Session& s : std::vector(st.live)) {
    // Nothing goes out while the upgrade answer is being written.
    if (!s->open || s->over || s->closing || s->closeDue) continue;
    if (s->queue.size() >= st.config.feed.maxQueued) {
      finish(s);  // too far behind to catch up
      continue;
    }
    s->queue.push_back(message);
    pump(s);
  }
}

void endLiveFeeds(StandInState& st) {
  for (const Session& s : std::vector(st.live)) finish(s);
}

}  // namespace quotecheck::backend
