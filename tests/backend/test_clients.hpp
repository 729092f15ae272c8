// Real Beast clients for the backend tests: one bounded HTTP exchange and a
// synchronous WebSocket client.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace quotecheck::backend::clients {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

inline tcp::endpoint loopback(std::uint16_t port) {
  return {net::ip::make_address_v4("127.0.0.1"), port};
}

struct HttpResult {
  error_code ec;
  http::response<http::string_body> res;
};

// One HTTP exchange, the whole of it bounded by `deadline`.
inline HttpResult exchange(std::uint16_t port, http::request<http::string_body> req,
                           std::chrono::milliseconds deadline = 5s) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::flat_buffer buffer;
  HttpResult result;
  req.set(http::field::host, "127.0.0.1");
  req.prepare_payload();
  stream.expires_after(deadline);
  stream.async_connect(loopback(port), [&](error_code ec) {
    if (ec) return void(result.ec = ec);
    http::async_write(stream, req, [&](error_code ec, std::size_t) {
      if (ec) return void(result.ec = ec);
      http::async_read(stream, buffer, result.res,
                       [&](error_code ec, std::size_t) { result.ec = ec; });
    });
  });
  ioc.run();
  return result;
}

inline http::request<http::string_body> request(http::verb verb, std::string target,
                                                std::string body = {}) {
  http::request<http::string_body> req{verb, target, 11};
  req.body() = std::move(body);
  return req;
}

struct WsClient {
  net::io_context ioc;
  websocket::stream<tcp::socket> ws{ioc};
  websocket::response_type response;

  error_code open(std::uint16_t port, const std::string& target) {
    error_code ec;
    ws.next_layer().connect(loopback(port), ec);
    if (!ec) ws.handshake(response, "127.0.0.1", target, ec);
    return ec;
  }
  // The next data message, with whether it came as text.
  std::pair<std::string, bool> read(error_code& ec) {
    beast::flat_buffer buffer;
    ws.read(buffer, ec);
    return {beast::buffers_to_string(buffer.data()), ws.got_text()};
  }
  // The next data message if one comes within `deadline`; `timedOut` tells
  // when none did (the client is of no further use then).
  std::string readWithin(std::chrono::milliseconds deadline, error_code& ec, bool& timedOut) {
    beast::flat_buffer buffer;
    bool done = false;
    ws.async_read(buffer, [&](error_code e, std::size_t) {
      done = true;
      ec = e;
    });
    ioc.restart();
    ioc.run_for(deadline);
    timedOut = !done;
    if (!done) {
      error_code ignored;
      ws.next_layer().cancel(ignored);
      ioc.restart();
      ioc.run();
    }
    return beast::buffers_to_string(buffer.data());
  }
};

}  // namespace quotecheck::backend::clients
