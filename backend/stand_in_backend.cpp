// The stand-in backend: one accept loop on an io_context thread, then one
// thread per connection doing plain synchronous Beast work. Stopping has to
// wake connections blocked in a read or a write; each connection keeps a
// duplicate of its descriptor for that, so shutdown(2) can be called on it
// from the stopping thread while the connection's own thread (or Beast's
// teardown) still owns and closes the original.
#include "stand_in_backend.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "live_feed.hpp"
#include "stand_in_state.hpp"

namespace quotecheck::backend {

namespace {

constexpr std::size_t kRequestBodyLimit = 8 * 1024 * 1024;

// Waits for `duration` unless the server stops first; false when it stops.
bool pauseUnlessStopping(StandInState& st, std::chrono::milliseconds duration) {
  std::unique_lock lock(st.mutex);
  return !st.changed.wait_for(lock, duration, [&] { return st.stopping; });
}

// ---- plain HTTP ------------------------------------------------------------

HttpAnswer defaultAnswer(const RecordedRequest& request) {
  std::string_view path = request.target;
  path = path.substr(0, path.find('?'));
  if (path == "/health") return httpAnswer(200, R"({"status":"ok"})");
  if (path == "/api/v1/login" && request.method == "POST")
    return httpAnswer(200, R"({"token":"test-token"})");
  return httpAnswer(404, R"({"error":"not found"})");
}

HttpAnswer answerFor(StandInState& st, const RecordedRequest& request) {
  if (!st.config.http) return defaultAnswer(request);
  std::lock_guard lock(st.httpMutex);
  return st.config.http(request);
}

std::string serialise(const HttpAnswer& answer, unsigned version, bool keepAlive) {
  http::response<http::string_body> res;
  res.version(version);
  res.result(static_cast<unsigned>(answer.status));
  if (!answer.contentType.empty()) res.set(http::field::content_type, answer.contentType);
  for (const auto& [name, value] : answer.headers) res.insert(name, value);
  res.body() = answer.body;
  res.keep_alive(keepAlive);
  res.prepare_payload();
  std::ostringstream out;
  out << res;
  return std::move(out).str();
}

error_code dripWrite(StandInState& st, tcp::socket& socket, const std::string& bytes,
                     std::chrono::milliseconds interval) {
  error_code ec;
  for (char byte : bytes) {
    if (!pauseUnlessStopping(st, interval)) return net::error::operation_aborted;
    net::write(socket, net::buffer(&byte, 1), ec);
    if (ec) return ec;
  }
  return ec;
}

// Reads and discards until the peer goes away (or the server stops).
void readUntilGone(tcp::socket& socket) {
  char buf[4096];
  error_code ec;
  while (!ec) socket.read_some(net::buffer(buf), ec);
}

void writeAnswer(tcp::socket& socket, const HttpAnswer& answer) {
  error_code ec;
  net::write(socket, net::buffer(serialise(answer, 11, false)), ec);
}

// ---- WebSocket -------------------------------------------------------------

// The token of a feed target "/ws?token=...": everything after "token=" when
// the query starts with it, taken as sent (the checker does not escape it).
std::string queryToken(std::string_view target) {
  auto query = target.find('?');
  if (query == std::string_view::npos) return {};
  std::string_view rest = target.substr(query + 1);
  constexpr std::string_view key = "token=";
  if (!rest.starts_with(key)) return {};
  return std::string(rest.substr(key.size()));
}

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

void abortConnection(Connection& c) {
  // The duplicate would keep the socket alive past close(); let it go first so
  // the close with a zero linger really sends a reset.
  {
    std::lock_guard lock(c.mutex);
    if (c.wakeFd >= 0) ::close(c.wakeFd);
    c.wakeFd = -1;
  }
  error_code ec;
  c.socket.set_option(net::socket_base::linger(true, 0), ec);
  c.socket.close(ec);
}

void dropConnection(tcp::socket& socket) {
  error_code ec;
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

// Plays the script; returns false when a step ended the connection.
template <class RecordClose>
bool playScript(StandInState& st, Connection& c, WsStream& ws, RecordClose&& recordCloseAnswer) {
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
          recordCloseAnswer(ws.reason(), false);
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
        abortConnection(c);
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

void serveFeed(StandInState& st, Connection& c, const http::request<http::string_body>& req) {
  const FeedBehaviour& feed = st.config.feed;
  std::string target(req.target());
  std::size_t index = addFeed(st, target);
  auto markEnded = [&] { updateFeed(st, index, [](FeedRecord& r) { r.ended = true; }); };

  if (feed.refuseStatus != 0) {
    writeAnswer(c.socket, httpAnswer(feed.refuseStatus, R"({"error":"feed refused"})"));
    return markEnded();
  }
  if (!feed.rawHandshakeAnswer.empty()) {
    error_code ec;
    net::write(c.socket, net::buffer(feed.rawHandshakeAnswer), ec);
    return markEnded();
  }
  std::string token = queryToken(target);
  if ((!feed.requiredToken.empty() && token != feed.requiredToken) ||
      (feed.acceptToken && !feed.acceptToken(token))) {
    writeAnswer(c.socket, httpAnswer(401, R"({"error":"unauthorized"})"));
    return markEnded();
  }
  if (feed.live) {
    // The live session owns the socket from here; the stop reaches it
    // through the io_context, so the wake-up duplicate goes.
    {
      std::lock_guard lock(c.mutex);
      if (c.wakeFd >= 0) ::close(c.wakeFd);
      c.wakeFd = -1;
    }
    return joinLiveFeed(st, std::move(c.socket), req, index);
  }

  WsStream ws(c.socket);
  ws.auto_fragment(false);
  auto closeAnswer = [&](const websocket::close_reason& reason, bool seen) {
    recordClose(st, index, reason, seen);
  };
  ws.control_callback([&](websocket::frame_type kind, beast::string_view payload) {
    if (kind == websocket::frame_type::pong)
      updateFeed(st, index, [&](FeedRecord& r) { r.pongs.emplace_back(payload); });
    else if (kind == websocket::frame_type::close)
      recordClose(st, index, ws.reason(), true);
  });
  error_code ec;
  ws.accept(req, ec);
  if (ec) return markEnded();
  updateFeed(st, index, [](FeedRecord& r) { r.upgraded = true; });

  if (playScript(st, c, ws, closeAnswer)) {
    // Keep reading so pongs, a close frame or a plain drop get recorded.
    beast::flat_buffer buffer;
    while (!ec) {
      ws.read(buffer, ec);
      buffer.clear();
    }
  }
  markEnded();
}

// ---- connections -----------------------------------------------------------

void serveConnection(StandInState& st, Connection& c) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kRequestBodyLimit);
    error_code ec;
    http::read(c.socket, buffer, parser, ec);
    if (ec) break;
    http::request<http::string_body> req = parser.release();

    RecordedRequest record{
        std::string(req.method_string()), std::string(req.target()), {}, req.body()};
    for (const auto& field : req)
      record.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    recordRequest(st, record);

    std::string_view path = req.target();
    path = path.substr(0, path.find('?'));
    if (websocket::is_upgrade(req) && path == "/ws") {
      serveFeed(st, c, req);
      break;
    }

    HttpAnswer answer = answerFor(st, record);
    if (answer.silent) {
      readUntilGone(c.socket);
      break;
    }
    if (answer.dropWithoutAnswer) break;
    if (!answer.raw.empty()) {
      net::write(c.socket, net::buffer(answer.raw), ec);
      if (!ec) readUntilGone(c.socket);
      break;
    }
    bool keepAlive = req.keep_alive();
    std::string bytes = serialise(answer, req.version(), keepAlive);
    if (answer.drip.count() > 0)
      ec = dripWrite(st, c.socket, bytes, answer.drip);
    else
      net::write(c.socket, net::buffer(bytes), ec);
    if (ec || !keepAlive) break;
  }
  dropConnection(c.socket);
}

void runConnection(StandInState* st, Connection* c) {
  serveConnection(*st, *c);
  {
    std::lock_guard lock(c->mutex);
    if (c->wakeFd >= 0) ::close(c->wakeFd);
    c->wakeFd = -1;
  }
  c->finished = true;
}

void acceptNext(StandInState& st) {
  st.acceptor.async_accept([&st](error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !st.acceptor.is_open()) return;
    if (!ec) {
      std::lock_guard lock(st.mutex);
      // Reap the threads of connections that are over.
      for (auto it = st.connections.begin(); it != st.connections.end();) {
        if ((*it)->finished) {
          (*it)->thread.join();
          it = st.connections.erase(it);
        } else {
          ++it;
        }
      }
      if (!st.stopping) {
        auto c = std::make_shared<Connection>(std::move(socket));
        c->wakeFd = ::dup(c->socket.native_handle());
        c->thread = std::thread(runConnection, &st, c.get());
        st.connections.push_back(std::move(c));
      }
    }
    acceptNext(st);
  });
}

void stopState(StandInState& st) {
  std::lock_guard stopLock(st.stopMutex);
  if (st.stopped) return;
  st.stopped = true;
  {
    std::lock_guard lock(st.mutex);
    st.stopping = true;
    st.changed.notify_all();
  }
  if (st.acceptThread.joinable()) {
    net::post(st.ioc, [&st] {
      error_code ec;
      st.acceptor.close(ec);
      endLiveFeeds(st);
    });
    st.acceptThread.join();
  } else {
    error_code ec;
    st.acceptor.close(ec);
  }
  std::list<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard lock(st.mutex);
    connections.swap(st.connections);
  }
  for (auto& c : connections) {
    std::lock_guard lock(c->mutex);
    if (c->wakeFd >= 0) ::shutdown(c->wakeFd, SHUT_RDWR);
  }
  for (auto& c : connections) c->thread.join();
}

}  // namespace

StandInState::~StandInState() {
  stopState(*this);
}

// ---- script steps ----------------------------------------------------------

HttpAnswer httpAnswer(int status, std::string body, std::string contentType) {
  HttpAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.contentType = std::move(contentType);
  return answer;
}

namespace {
FeedAction step(FeedAction::Kind kind, std::string data = {}) {
  FeedAction action;
  action.kind = kind;
  action.data = std::move(data);
  return action;
}
}  // namespace

FeedAction text(std::string message, std::size_t fragments) {
  FeedAction action = step(FeedAction::Kind::Text, std::move(message));
  action.fragments = fragments;
  return action;
}
FeedAction binary(std::string message, std::size_t fragments) {
  FeedAction action = step(FeedAction::Kind::Binary, std::move(message));
  action.fragments = fragments;
  return action;
}
FeedAction ping(std::string payload) {
  return step(FeedAction::Kind::Ping, std::move(payload));
}
FeedAction closeFrame(std::uint16_t code, std::string reason) {
  FeedAction action = step(FeedAction::Kind::Close, std::move(reason));
  action.closeCode = code;
  return action;
}
FeedAction drop() {
  return step(FeedAction::Kind::Drop);
}
FeedAction reset() {
  return step(FeedAction::Kind::Reset);
}
FeedAction raw(std::string bytes) {
  return step(FeedAction::Kind::Raw, std::move(bytes));
}
FeedAction pause(std::chrono::milliseconds duration) {
  FeedAction action = step(FeedAction::Kind::Pause);
  action.pause = duration;
  return action;
}

std::string serverFrame(std::uint8_t opcode, std::string_view payload, bool fin) {
  std::string frame;
  frame.push_back(static_cast<char>((fin ? 0x80 : 0x00) | (opcode & 0x0f)));
  std::uint64_t size = payload.size();
  if (size < 126) {
    frame.push_back(static_cast<char>(size));
  } else if (size <= 0xffff) {
    frame.push_back(126);
    for (int shift = 8; shift >= 0; shift -= 8) frame.push_back(static_cast<char>(size >> shift));
  } else {
    frame.push_back(127);
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>(size >> shift));
  }
  frame.append(payload);
  return frame;
}

// ---- control ---------------------------------------------------------------

StandInStart startStandInDetailed(StandInConfig config) {
  auto state = std::make_shared<StandInState>(std::move(config));
  error_code ec;
  tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), state->config.port);
  auto fail = [&](std::string_view what) {
    return StandInStart{{}, std::string(what) + ": " + ec.message(), ec};
  };
  state->acceptor.open(endpoint.protocol(), ec);
  if (ec) return fail("open");
  state->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  state->acceptor.bind(endpoint, ec);
  if (ec) return fail("bind 127.0.0.1:" + std::to_string(state->config.port));
  state->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return fail("listen");
  std::uint16_t port = state->acceptor.local_endpoint(ec).port();
  if (ec) return fail("local endpoint");
  if (state->config.acceptConnections) {
    acceptNext(*state);
    state->acceptThread = std::thread([s = state.get()] { s->ioc.run(); });
  }
  return {StandInBackend{std::move(state), port}, {}, {}};
}

std::pair<StandInBackend, std::string> startStandIn(StandInConfig config) {
  StandInStart start = startStandInDetailed(std::move(config));
  return {std::move(start.backend), std::move(start.error)};
}

void publishFeed(const StandInBackend& backend, std::string message) {
  if (!backend.state || !backend.state->config.acceptConnections) return;
  StandInState& st = *backend.state;
  {
    // After the stop the io_context no longer runs; nothing may pile up there.
    std::lock_guard lock(st.mutex);
    if (st.stopping) return;
  }
  auto shared = std::make_shared<const std::string>(std::move(message));
  net::post(st.ioc, [&st, shared] { deliverToLiveFeeds(st, shared); });
}

void stopStandIn(StandInBackend& backend) {
  if (backend.state) stopState(*backend.state);
}

std::vector<RecordedRequest> recordedRequests(const StandInBackend& backend) {
  if (!backend.state) return {};
  std::lock_guard lock(backend.state->mutex);
  return backend.state->requests;
}

std::vector<FeedRecord> feedRecords(const StandInBackend& backend) {
  if (!backend.state) return {};
  std::lock_guard lock(backend.state->mutex);
  return backend.state->feeds;
}

bool waitForFeeds(const StandInBackend& backend,
                  const std::function<bool(const std::vector<FeedRecord>&)>& ready,
                  std::chrono::milliseconds timeout) {
  if (!backend.state) return false;
  StandInState& st = *backend.state;
  std::unique_lock lock(st.mutex);
  return st.changed.wait_for(lock, timeout, [&] { return ready(st.feeds); });
}

}  // namespace quotecheck::backend
