// The WebSocket half of the backend test clients.
#include "support/backend_clients.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace quotecheck::backend::clients {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

tcp::endpoint loopback(std::uint16_t port);  // in backend_http_client.cpp

struct WsClient::Parts {
  net::io_context ioc;
  websocket::stream<tcp::socket> ws{ioc};
  websocket::response_type response;
};

WsClient::WsClient() : parts(std::make_unique<Parts>()) {}
WsClient::~WsClient() = default;

error_code WsClient::open(std::uint16_t port, const std::string& target) {
  error_code ec;
  parts->ws.next_layer().connect(loopback(port), ec);
  if (!ec) parts->ws.handshake(parts->response, "127.0.0.1", target, ec);
  return ec;
}

unsigned WsClient::status() const {
  return parts->response.result_int();
}

std::pair<std::string, bool> WsClient::read(error_code& ec) {
  beast::flat_buffer buffer;
  parts->ws.read(buffer, ec);
  return {beast::buffers_to_string(buffer.data()), parts->ws.got_text()};
}

std::string WsClient::readWithin(std::chrono::milliseconds deadline, error_code& ec,
                                 bool& timedOut) {
  beast::flat_buffer buffer;
  bool done = false;
  parts->ws.async_read(buffer, [&](error_code e, std::size_t) {
    done = true;
    ec = e;
  });
  parts->ioc.restart();
  parts->ioc.run_for(deadline);
  timedOut = !done;
  if (!done) {
    error_code ignored;
    parts->ws.next_layer().cancel(ignored);
    parts->ioc.restart();
    parts->ioc.run();
  }
  return beast::buffers_to_string(buffer.data());
}

void WsClient::readAnyLength() {
  parts->ws.read_message_max(0);
}

error_code WsClient::close(std::uint16_t code, std::string_view reason) {
  error_code ec;
  parts->ws.close(websocket::close_reason(websocket::close_code(code), reason), ec);
  return ec;
}

void WsClient::drop() {
  error_code ec;
  parts->ws.next_layer().close(ec);
}

std::uint16_t WsClient::closeCode() const {
  return parts->ws.reason().code;
}

std::string WsClient::closeReason() const {
  const auto& reason = parts->ws.reason().reason;
  return std::string(reason.data(), reason.size());
}

}  // namespace quotecheck::backend::clients
