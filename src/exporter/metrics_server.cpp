#include "exporter/metrics_server.hpp"

#include "exporter/metrics_text.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <atomic>
#include <charconv>
#include <thread>

namespace quotecheck {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

struct MetricsServerState {
  // Declared first, so it outlives the sessions the io_context destroys.
  std::atomic<std::size_t> connections{0};
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  ServerLimits limits;
  std::function<std::string()> metricsText;
  std::thread thread;
};

namespace {

constexpr std::string_view kIndexPage =
    "<!DOCTYPE html>\n<html><head><title>quotecheck exporter</title></head><body>\n"
    "<h1>quotecheck exporter</h1>\n"
    "<p>Live XAUUSD quotes from the trading backend's feed, as Prometheus metrics.</p>\n"
    "<p><a href=\"/metrics\">Metrics</a></p>\n</body></html>\n";

struct Session : std::enable_shared_from_this<Session> {
  Session(MetricsServerState& s, tcp::socket socket) : state(s), stream(std::move(socket)) {
    ++state.connections;
  }
  ~Session() { --state.connections; }

  MetricsServerState& state;
  beast::tcp_stream stream;
  beast::flat_buffer buffer{state.limits.maxRequestBytes};
  std::optional<http::request_parser<http::empty_body>> parser;
  http::response<http::string_body> response;

  void readRequest() {
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(state.limits.maxRequestBytes));
    parser->body_limit(0);
    // The whole request must come within the time: a client that trickles
    // its bytes is cut like one that sends none.
    stream.expires_after(state.limits.readTimeout);
    http::async_read(stream, buffer, *parser,
                     [self = shared_from_this()](error_code ec, std::size_t) {
                       if (ec) return self->close();
                       self->answer();
                     });
  }

  void answer() {
    const auto& request = parser->get();
    response = {};
    response.version(request.version());
    response.keep_alive(request.keep_alive());
    response.set(http::field::server, "quotecheck_exporter");
    const std::string_view target(request.target().data(), request.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    if (request.method() != http::verb::get) {
      response.result(http::status::method_not_allowed);
      response.set(http::field::allow, "GET");
      response.set(http::field::content_type, "text/plain; charset=utf-8");
      response.body() = "Only GET is served.\n";
    } else if (path == "/metrics") {
      response.result(http::status::ok);
      response.set(http::field::content_type, kMetricsContentType);
      response.body() = state.metricsText();
    } else if (path == "/") {
      response.result(http::status::ok);
      response.set(http::field::content_type, "text/html; charset=utf-8");
      response.body() = kIndexPage;
    } else {
      response.result(http::status::not_found);
      response.set(http::field::content_type, "text/plain; charset=utf-8");
      response.body() = "Not found: see /metrics.\n";
    }
    response.prepare_payload();
    stream.expires_after(state.limits.readTimeout);
    http::async_write(stream, response, [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec || !self->response.keep_alive()) return self->close();
      self->readRequest();
    });
  }

  void close() {
    error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream.close();
  }
};

void acceptNext(MetricsServerState& state) {
  state.acceptor.async_accept([&state](error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !state.acceptor.is_open()) return;
    if (!ec) {
      if (state.connections >= state.limits.maxConnections) {
        socket.close(ec);  // over the cap: turned away at once
      } else {
        std::make_shared<Session>(state, std::move(socket))->readRequest();
      }
    }
    acceptNext(state);
  });
}

}  // namespace

ListenAddressParse parseListenAddress(std::string_view text) {
  ListenAddressParse parse;
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    parse.error = "a listen address needs a port: HOST:PORT or :PORT";
    return parse;
  }
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  unsigned short number = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || ec != std::errc{} || end != port.data() + port.size()) {
    parse.error = "the listen address needs a port number after its last ':'";
    return parse;
  }
  if (!host.empty() && host != "localhost") {
    error_code bad;
    net::ip::make_address(std::string(host), bad);
    if (bad) {
      parse.error = "the listen address must be an IP address or localhost";
      return parse;
    }
  }
  parse.address = {std::string(host), number};
  return parse;
}

MetricsServerStart startMetricsServer(const ListenAddress& address, const ServerLimits& limits,
                                      std::function<std::string()> metricsText) {
  auto state = std::make_shared<MetricsServerState>();
  state->limits = limits;
  state->metricsText = std::move(metricsText);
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
  acceptNext(*state);
  state->thread = std::thread([s = state.get()] { s->io.run(); });
  return {{state, port}, {}};
}

void stopMetricsServer(MetricsServer& server) {
  if (!server.state) return;
  server.state->io.stop();
  if (server.state->thread.joinable()) server.state->thread.join();
  server.state.reset();
}

}  // namespace quotecheck
