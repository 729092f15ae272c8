// The WebSocket half of the backend test clients.
#include "support/backend_clients.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <gtest/gtest.h>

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

  // Runs the operation `start` begins until it completes or `limit` passes;
  // then it is cancelled and `timedOut` set (the client is of no further use).
  template <class Start>
  error_code runWithin(std::chrono::milliseconds limit, bool& timedOut, Start start) {
    error_code result;
    bool done = false;
    start([&](error_code ec, auto&&...) {
      done = true;
      result = ec;
    });
    ioc.restart();
    ioc.run_for(limit);
    timedOut = !done;
    if (!done) {
      error_code ignored;
      ws.next_layer().cancel(ignored);
      ioc.restart();
      ioc.run();
    }
    return result;
  }
  // The same, a test failure naming `what` past a wide bound.
  template <class Start>
  error_code runBounded(const char* what, Start start) {
    constexpr std::chrono::milliseconds kLimit = 60s;
    bool timedOut = false;
    error_code ec = runWithin(kLimit, timedOut, start);
    if (!timedOut) return ec;
    ADD_FAILURE() << what << " did not end within 60 s";
    return timeoutError();
  }
};

WsClient::WsClient() : parts(std::make_unique<Parts>()) {}
WsClient::~WsClient() = default;

error_code WsClient::open(std::uint16_t port, const std::string& target) {
  Parts& p = *parts;
  error_code ec = p.runBounded("the WebSocket client's connect", [&](auto done) {
    p.ws.next_layer().async_connect(loopback(port), done);
  });
  if (ec) return ec;
  return p.runBounded("the WebSocket opening handshake", [&](auto done) {
    p.ws.async_handshake(p.response, "127.0.0.1", target, done);
  });
}

unsigned WsClient::status() const {
  return parts->response.result_int();
}

std::pair<std::string, bool> WsClient::read(error_code& ec) {
  beast::flat_buffer buffer;
  ec = parts->runBounded("a WebSocket read",
                         [&](auto done) { parts->ws.async_read(buffer, done); });
  return {beast::buffers_to_string(buffer.data()), parts->ws.got_text()};
}

std::string WsClient::readWithin(std::chrono::milliseconds deadline, error_code& ec,
                                 bool& timedOut) {
  beast::flat_buffer buffer;
  ec = parts->runWithin(deadline, timedOut,
                        [&](auto done) { parts->ws.async_read(buffer, done); });
  return beast::buffers_to_string(buffer.data());
}

void WsClient::readAnyLength() {
  parts->ws.read_message_max(0);
}

error_code WsClient::close(std::uint16_t code, std::string_view reason) {
  const websocket::close_reason why(websocket::close_code(code), reason);
  return parts->runBounded("a WebSocket close handshake",
                           [&](auto done) { parts->ws.async_close(why, done); });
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
