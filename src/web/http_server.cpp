#include "web/http_server.hpp"

#include "base/clock.hpp"
#include "web/basic_auth.hpp"
#include "web/config_watch.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <limits>
#include <list>
#include <optional>
#include <thread>

namespace quotecheck {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;
// A connection as the cap sees it.
struct SessionBase {
  bool waiting = true;  // no whole request yet: handshake, headers, or idle
  Clock::time_point since = Clock::now();
  bool listed = false;
  std::list<SessionBase*>::iterator place;
  virtual void evict() = 0;
  virtual ~SessionBase() = default;
};

struct HttpServerState {
  // Declared before the io_context, so they outlive the sessions it destroys.
  std::list<SessionBase*> live;  // every connection admitted, oldest first
  HttpServerConfig config;
  WebSettingsWatch web;
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  net::steady_timer acceptPause{io};
  // Refused logins: counted here, on the server's thread, and told by note.
  LoginRefusals refusals;
  net::steady_timer refusalWindow{io};
  std::chrono::milliseconds acceptBackoff{0};
  std::size_t connectionCap = 0;  // maxConnections, or less under a low descriptor limit
  // bcrypt runs here, so a wrong password never holds up another request.
  net::thread_pool authPool{1};
  std::thread thread;
};

namespace {

void noteRefusedLogin(HttpServerState& state, const std::string& from);

// Which of 414 and 431 a request over the size limit earns: the parser
// takes the request line in once it is whole, so a target it holds means the
// fields were too many.
http::status oversizeStatus(std::string_view parsedTarget, std::size_t maxTargetBytes) {
  if (parsedTarget.empty() || parsedTarget.size() > maxTargetBytes)
    return http::status::uri_too_long;
  return http::status::request_header_fields_too_large;
}

template <class Stream>
struct Session : SessionBase, std::enable_shared_from_this<Session<Stream>> {
  template <class... Args>
  Session(HttpServerState& s, Args&&... args) : state(s), stream(std::forward<Args>(args)...) {}
  ~Session() override {
    if (listed) state.live.erase(place);
  }

  HttpServerState& state;
  Stream stream;
  beast::flat_buffer buffer{state.config.limits.maxRequestBytes};
  std::optional<http::request_parser<http::empty_body>> parser;
  http::response<http::string_body> response;
  std::optional<http::response_serializer<http::string_body>> serializer;
  std::shared_ptr<const WebSettings> settings;
  bool closeAfter = false;
  std::array<char, 4096> discard{};

  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream); }
  auto self() { return this->shared_from_this(); }

  void start() {
    lowest().expires_after(state.config.limits.readTimeout);
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      readRequest(false);
    } else {
      stream.async_handshake(net::ssl::stream_base::server, [me = self()](error_code ec) {
        if (ec) return me->close();
        me->readRequest(false);
      });
    }
  }

  void evict() override {
    listed = false;
    state.live.erase(place);
    close();
  }

  void readRequest(bool newDeadline) {
    waiting = true;
    since = Clock::now();
    if (newDeadline) lowest().expires_after(state.config.limits.readTimeout);
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(state.config.limits.maxRequestBytes));
    // A body is never read, whatever its announced size.
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    http::async_read_header(stream, buffer, *parser, [me = self()](error_code ec, std::size_t) {
      if (!ec) return me->handle();
      if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
        const auto target = me->parser->get().target();
        return me->fail(
            oversizeStatus({target.data(), target.size()}, me->state.config.limits.maxTargetBytes));
      }
      if (ec.category() == make_error_code(http::error::end_of_stream).category() &&
          ec != http::error::end_of_stream)
        return me->fail(http::status::bad_request);
      me->close();
    });
  }

  void prepare(http::status status, std::string_view contentType, std::string body) {
    response = {};
    response.result(status);
    response.version(parser && parser->is_header_done() ? parser->get().version() : 11);
    if (!state.config.serverName.empty())
      response.set(http::field::server, state.config.serverName);
    if (settings)
      for (const auto& [name, value] : settings->config.headers) response.set(name, value);
    response.set(http::field::content_type, contentType);
    response.body() = std::move(body);
  }

  void fail(http::status status) {
    settings = currentWebSettings(state.web);
    prepare(status, "text/plain; charset=utf-8", std::string(http::obsolete_reason(status)) + "\n");
    closeAfter = true;
    send(false);
  }

  void handle() {
    waiting = false;
    const auto& request = parser->get();
    // A body is never read: the connection ends after the answer.
    closeAfter = !parser->is_done() || !request.keep_alive();
    settings = currentWebSettings(state.web);
    if (request.target().size() > state.config.limits.maxTargetBytes)
      return fail(http::status::uri_too_long);
    if (!settings->error.empty()) {
      prepare(http::status::internal_server_error, "text/plain; charset=utf-8",
              "Internal Server Error\n");
      return send(false);
    }
    const auto& users = settings->config.basicAuthUsers;
    if (users.empty()) return route(true);
    const auto header = request.find(http::field::authorization);
    // No credentials at all is a browser's first request, not a login.
    if (header == request.end()) return route(false);
    std::optional<BasicCredentials> credentials =
        parseBasicAuthorization({header->value().data(), header->value().size()});
    if (!credentials) return refuse();
    BasicAuthCheck check = lookUpBasicAuth(users, *credentials, state.web.authCache);
    if (check.cached) return *check.cached ? route(true) : refuse();
    net::post(state.authPool, [me = self(), credentials = std::move(*credentials),
                               key = std::move(check.key)]() mutable {
      const bool ok = verifyBasicAuth(me->settings->config.basicAuthUsers, credentials, key,
                                      me->state.web.authCache);
      net::io_context& io = me->state.io;
      net::post(io, [me = std::move(me), ok] { ok ? me->route(true) : me->refuse(); });
    });
  }

  // Credentials that were given and are wrong: told, then answered 401.
  void refuse() {
    error_code ec;
    const auto remote = lowest().socket().remote_endpoint(ec);
    noteRefusedLogin(state, ec ? std::string("an unknown address") : remote.address().to_string());
    route(false);
  }

  // Past the size limits and the web config: the auth gate, then the
  // methods served, then the handler.
  void route(bool authorised) {
    const auto& request = parser->get();
    const bool head = request.method() == http::verb::head;
    if (!authorised) {
      prepare(http::status::unauthorized, "text/plain; charset=utf-8", "Unauthorized\n");
      response.set(http::field::www_authenticate, "Basic");
    } else if (request.method() != http::verb::get && !head) {
      prepare(http::status::method_not_allowed, "text/plain; charset=utf-8",
              "Method Not Allowed\n");
      response.set(http::field::allow, "GET, HEAD");
    } else {
      const std::string_view target(request.target().data(), request.target().size());
      Page page = state.config.handler({target, target.substr(0, target.find('?'))});
      prepare(static_cast<http::status>(page.status), page.contentType, std::move(page.body));
      for (const auto& [name, value] : page.headers)
        if (response.find(name) == response.end()) response.set(name, value);
    }
    send(head);
  }

  void send(bool headOnly) {
    response.keep_alive(!closeAfter);
    response.prepare_payload();
    serializer.emplace(response);
    lowest().expires_after(state.config.limits.readTimeout);
    auto done = [me = self()](error_code ec, std::size_t) {
      if (ec) return me->close();
      if (me->closeAfter) return me->linger();
      me->readRequest(true);
    };
    if (headOnly) {
      http::async_write_header(stream, *serializer, std::move(done));
    } else {
      http::async_write(stream, *serializer, std::move(done));
    }
  }

  // Half-closes and reads what the client still sends, until it closes or
  // the deadline: closing with unread bytes would reset the connection and
  // could lose the answer on its way.
  void linger() {
    waiting = true;
    since = Clock::now();
    error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
    lowest().expires_after(state.config.limits.readTimeout);
    drain();
  }

  void drain() {
    lowest().async_read_some(net::buffer(discard), [me = self()](error_code ec, std::size_t) {
      if (ec) return me->close();
      me->drain();
    });
  }

  void close() {
    error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().close();
  }
};

// On the server's thread: the line for a refused login, and the window's
// end, whose line carries the count held back.
void armRefusalWindow(HttpServerState& state) {
  state.refusalWindow.expires_at(state.refusals.windowEnd);
  state.refusalWindow.async_wait([&state](error_code ec) {
    if (ec) return;
    const std::string line = endLoginRefusalWindow(state.refusals);
    if (!line.empty() && state.config.note) state.config.note(line);
    if (state.refusals.counting) armRefusalWindow(state);
  });
}

void noteRefusedLogin(HttpServerState& state, const std::string& from) {
  const bool counting = state.refusals.counting;
  const std::string line = noteLoginRefused(state.refusals, Clock::now(), from);
  if (!line.empty() && state.config.note) state.config.note(line);
  if (!counting) armRefusalWindow(state);
}

// Makes room by closing the connection that has waited longest for a
// request; false when every connection is being answered.
bool evictOldestWaiting(HttpServerState& state) {
  SessionBase* oldest = nullptr;
  for (SessionBase* session : state.live)
    if (session->waiting && (!oldest || session->since < oldest->since)) oldest = session;
  if (!oldest) return false;
  oldest->evict();
  return true;
}

void acceptNext(HttpServerState& state);

void admit(HttpServerState& state, tcp::socket socket) {
  if (state.live.size() >= state.connectionCap && !evictOldestWaiting(state)) {
    error_code ignored;
    socket.close(ignored);  // every admitted connection is being answered
    return;
  }
  std::shared_ptr<SessionBase> session;
  auto settings = currentWebSettings(state.web);
  if (state.web.tls) {
    if (!settings->tls) {  // the web config no longer loads: refused
      error_code ignored;
      socket.close(ignored);
      return;
    }
    auto tls = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
        state, std::move(socket), *settings->tls);
    tls->settings = settings;  // holds the context the stream uses
    tls->place = state.live.insert(state.live.end(), tls.get());
    tls->listed = true;
    tls->start();
  } else {
    auto plain = std::make_shared<Session<beast::tcp_stream>>(state, std::move(socket));
    plain->place = state.live.insert(state.live.end(), plain.get());
    plain->listed = true;
    plain->start();
  }
}

// At most half the descriptors still free once listening (the newest
// descriptor's number counts those taken), so that clients never starve the
// program's own work (the exporter's feed and tick-file reads) of theirs.
std::size_t connectionCap(std::size_t maxConnections, std::size_t newestDescriptor) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return maxConnections;
  const std::size_t taken = newestDescriptor + 1;
  const std::size_t free = limit.rlim_cur > taken ? limit.rlim_cur - taken : 0;
  return std::clamp<std::size_t>(free / 2, 1, maxConnections);
}

bool outOfResources(const error_code& ec) {
  return ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
         ec == net::error::no_memory || ec == error_code(ENFILE, boost::system::system_category());
}

void acceptNext(HttpServerState& state) {
  state.acceptor.async_accept([&state](error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !state.acceptor.is_open()) return;
    if (!ec) {
      state.acceptBackoff = {};
      admit(state, std::move(socket));
      return acceptNext(state);
    }
    // Out of descriptors: a waiting connection gives its own up, or the
    // loop pauses, since the next accept would fail the same way at once.
    if (outOfResources(ec) && evictOldestWaiting(state)) return acceptNext(state);
    const ServerLimits& limits = state.config.limits;
    state.acceptBackoff =
        std::clamp(state.acceptBackoff * 2, limits.minAcceptBackoff, limits.maxAcceptBackoff);
    state.acceptPause.expires_after(state.acceptBackoff);
    state.acceptPause.async_wait([&state](error_code waited) {
      if (!waited) acceptNext(state);
    });
  });
}

}  // namespace

HttpServerStart startHttpServer(HttpServerConfig config) {
  auto state = std::make_shared<HttpServerState>();
  state->config = std::move(config);
  state->web.note = state->config.note;
  state->refusals.window = state->config.loginRefusalWindow;
  // A bad web config ends the start before the port is taken.
  std::string refused = startWebSettingsWatch(state->web, state->config.webConfigFile);
  if (!refused.empty()) return {{}, "web config refused: " + refused};
  const ListenAddress& address = state->config.address;
  net::ip::address ip = net::ip::address_v6::any();
  if (address.host == "localhost") {
    ip = net::ip::address_v4::loopback();
  } else if (!address.host.empty()) {
    ip = net::ip::make_address(address.host);
  }
  const tcp::endpoint endpoint(ip, address.port);
  const std::string shown =
      (address.host.empty() ? std::string("*") : address.host) + ":" + std::to_string(address.port);
  error_code ec;
  state->acceptor.open(endpoint.protocol(), ec);
  if (!ec) state->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  // An empty host listens on IPv4 and IPv6 alike.
  if (!ec && address.host.empty()) state->acceptor.set_option(net::ip::v6_only(false), ec);
  if (!ec) state->acceptor.bind(endpoint, ec);
  if (!ec) state->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return {{}, "cannot listen on " + shown + ": " + ec.message()};
  const unsigned short port = state->acceptor.local_endpoint().port();
  state->connectionCap = connectionCap(state->config.limits.maxConnections,
                                       static_cast<std::size_t>(state->acceptor.native_handle()));
  const bool tls = state->web.tls;
  acceptNext(*state);
  state->thread = std::thread([s = state.get()] { s->io.run(); });
  return {{state, port, tls}, {}};
}

void stopHttpServer(HttpServer& server) {
  if (!server.state) return;
  server.state->io.stop();
  if (server.state->thread.joinable()) server.state->thread.join();
  server.state->authPool.stop();
  server.state->authPool.join();
  server.state.reset();
}

}  // namespace quotecheck
