// Connection lifetime and shutdown: one accept loop on an io_context thread,
// then one thread per connection doing plain synchronous Beast work. Stopping
// has to wake connections blocked in a read or a write; each connection keeps
// a duplicate of its descriptor for that, so shutdown(2) can be called on it
// from the stopping thread while the connection's own thread (or Beast's
// teardown) still owns and closes the original.
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include "net/backend_contract.hpp"
#include "request_target.hpp"
#include "stand_in_state.hpp"

namespace quotecheck::backend {
namespace {

constexpr std::size_t kRequestBodyLimit = 8 * 1024 * 1024;

// Refused, left unanswered, answered raw, turned away for its token, or let in to the live or
// the scripted feed.
void serveFeed(StandInState& st, Connection& c, const Request& req) {
  const FeedBehaviour& feed = st.config.feed;
  std::string target(req.target());
  std::size_t index = addFeed(st, target);
  if (feed.refuseStatus != 0) {
    writeAnswer(c.socket, httpAnswer(feed.refuseStatus, R"({"error":"feed refused"})"));
  } else if (feed.silentUpgrade) {
    readUntilGone(c.socket);
  } else if (!feed.rawHandshakeAnswer.empty()) {
    error_code ec;
    net::write(c.socket, net::buffer(feed.rawHandshakeAnswer), ec);
  } else if (feed.acceptToken && !feed.acceptToken(queryToken(target))) {
    writeAnswer(c.socket, httpAnswer(401, R"({"error":"unauthorized"})"));
  } else if (feed.live) {
    // The live session owns the socket from here; the stop reaches it
    // through the io_context, so the wake-up duplicate goes.
    releaseWake(st, c);
    return joinLiveFeed(st, std::move(c.socket), req, index);
  } else {
    playScriptedFeed(st, c, req, index);
  }
  updateFeed(st, index, [](FeedRecord& r) { r.ended = true; });
}

void serveConnection(StandInState& st, Connection& c) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kRequestBodyLimit);
    error_code ec;
    http::read(c.socket, buffer, parser, ec);
    if (ec) break;
    Request req = parser.release();

    RecordedRequest record{
        std::string(req.method_string()), std::string(req.target()), {}, req.body()};
    for (const auto& field : req)
      record.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    recordRequest(st, record);

    if (websocket::is_upgrade(req) && targetPath(req.target()) == kFeedPath) {
      serveFeed(st, c, req);
      break;
    }
    if (!answerRequest(st, c, req, record)) break;
  }
  dropConnection(c.socket);
}

void runConnection(StandInState* st, Connection* c) {
  serveConnection(*st, *c);
  releaseWake(*st, *c);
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

}  // namespace

void startAccepting(StandInState& st) {
  acceptNext(st);
  st.acceptThread = std::thread([&st] { st.ioc.run(); });
}

bool pauseUnlessStopping(StandInState& st, std::chrono::milliseconds duration) {
  std::unique_lock lock(st.mutex);
  return !st.changed.wait_for(lock, duration, [&] { return st.stopping; });
}

void releaseWake(StandInState& st, Connection& c) {
  std::lock_guard lock(st.mutex);
  if (c.wakeFd >= 0) ::close(c.wakeFd);
  c.wakeFd = -1;
}

void dropConnection(tcp::socket& socket) {
  error_code ec;
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

void abortConnection(StandInState& st, Connection& c) {
  // The duplicate would keep the socket alive past close(); let it go first so
  // the close with a zero linger really sends a reset.
  releaseWake(st, c);
  error_code ec;
  c.socket.set_option(net::socket_base::linger(true, 0), ec);
  c.socket.close(ec);
}

void stopServer(StandInState& st) {
  {
    std::lock_guard lock(st.mutex);
    if (st.stopping) return;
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
    for (auto& c : connections)
      if (c->wakeFd >= 0) ::shutdown(c->wakeFd, SHUT_RDWR);
  }
  for (auto& c : connections) c->thread.join();
}

}  // namespace quotecheck::backend
