// The scripted feed the tests drive: one connection thread upgrades and plays
// the script step by step with plain synchronous Beast calls.
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <algorithm>

#include "stand_in_state.hpp"

namespace quotecheck::backend {
namespace {

using WsStream = websocket::stream<tcp::socket&>;

error_code writeMessage(WsStream& ws, const FeedAction& action) {
  error_code ec;
  ws.text(action.kind == FeedAction::Kind::Text);
  std::size_t pieces = std::max<std::size_t>(action.fragments, 1);
  if (pieces == 1) {
    ws.write(net::buffer(action.data), ec);
    return ec;
  }
  const std::string& data = action.data;
  std::size_t base = data.size() / pieces, extra = data.size() % pieces, at = 0;
  for (std::size_t i = 0; i < pieces && !ec; ++i) {
    std::size_t size = base + (i < extra ? 1 : 0);
    ws.write_some(i + 1 == pieces, net::buffer(data.data() + at, size), ec);
    at += size;
  }
  return ec;
}

// Plays the script; returns false when a step ended the connection.
bool playScript(StandInState& st, Connection& c, WsStream& ws, std::size_t index) {
  using Kind = FeedAction::Kind;
  for (const FeedAction& action : st.config.feed.script) {
    error_code ec;
    switch (action.kind) {
      case Kind::Text:
      case Kind::Binary:
        ec = writeMessage(ws, action);
        break;
      case Kind::Ping:
        if (action.data.size() <= websocket::ping_data::static_capacity)
          ws.ping(websocket::ping_data(action.data.data(), action.data.size()), ec);
        else
          net::write(c.socket, net::buffer(serverFrame(0x9, action.data)), ec);
        break;
      case Kind::Close:
        if (action.data.size() <= websocket::reason_string::static_capacity) {
          // Close handshake: Beast waits for the client's answer and tears
          // the connection down. It skips the control callback meanwhile,
          // so the answer is taken from the stream afterwards.
          ws.close(websocket::close_reason(websocket::close_code(action.closeCode), action.data),
                   ec);
          recordClose(st, index, ws.reason(), false);
          return false;
        } else {
          std::string payload{char(action.closeCode >> 8), char(action.closeCode & 0xff)};
          net::write(c.socket, net::buffer(serverFrame(0x8, payload + action.data)), ec);
        }
        break;
      case Kind::Drop:
        dropConnection(c.socket);
        return false;
      case Kind::Reset:
        abortConnection(st, c);
        return false;
      case Kind::Raw:
        net::write(c.socket, net::buffer(action.data), ec);
        break;
      case Kind::Pause:
        if (!pauseUnlessStopping(st, action.pause)) return false;
        break;
    }
    if (ec) return false;
  }
  return true;
}

}  // namespace

void playScriptedFeed(StandInState& st, Connection& c, const Request& req, std::size_t index) {
  WsStream ws(c.socket);
  ws.auto_fragment(false);
  ws.control_callback([&](websocket::frame_type kind, beast::string_view payload) {
    if (kind == websocket::frame_type::pong)
      updateFeed(st, index, [&](FeedRecord& r) { r.pongs.emplace_back(payload); });
    else if (kind == websocket::frame_type::close)
      recordClose(st, index, ws.reason(), true);
  });
  error_code ec;
  ws.accept(req, ec);
  if (ec) return;
  updateFeed(st, index, [](FeedRecord& r) { r.upgraded = true; });
  if (!playScript(st, c, ws, index)) return;
  // Keep reading so pongs, a close frame or a plain drop get recorded.
  beast::flat_buffer buffer;
  while (!ec) {
    ws.read(buffer, ec);
    buffer.clear();
  }
}

}  // namespace quotecheck::backend
