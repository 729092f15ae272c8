#include "support/backend_clients.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cctype>

namespace quotecheck::backend::clients {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

tcp::endpoint loopback(std::uint16_t port) {
  return {net::ip::make_address_v4("127.0.0.1"), port};
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string HttpReply::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (sameName(key, name)) return value;
  return {};
}

std::size_t HttpReply::count(std::string_view name) const {
  return std::count_if(headers.begin(), headers.end(),
                       [&](const auto& h) { return sameName(h.first, name); });
}

HttpReply exchange(std::uint16_t port, const HttpRequest& request,
                   std::chrono::milliseconds deadline) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::flat_buffer buffer;
  http::request<http::string_body> req{http::string_to_verb(request.method), request.target, 11};
  req.body() = request.body;
  for (const auto& [name, value] : request.headers) req.insert(name, value);
  req.set(http::field::host, "127.0.0.1");
  req.prepare_payload();
  http::response<http::string_body> res;
  HttpReply reply;
  stream.expires_after(deadline);
  stream.async_connect(loopback(port), [&](error_code ec) {
    if (ec) return void(reply.ec = ec);
    http::async_write(stream, req, [&](error_code ec, std::size_t) {
      if (ec) return void(reply.ec = ec);
      http::async_read(stream, buffer, res, [&](error_code ec, std::size_t) { reply.ec = ec; });
    });
  });
  ioc.run();
  reply.status = res.result_int();
  reply.body = res.body();
  for (const auto& field : res)
    reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return reply;
}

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

error_code eofError() {
  return net::error::eof;
}
error_code resetError() {
  return net::error::connection_reset;
}
error_code timeoutError() {
  return beast::error::timeout;
}
error_code endOfStreamError() {
  return http::error::end_of_stream;
}
error_code closedError() {
  return websocket::error::closed;
}
error_code badPayloadError() {
  return websocket::error::bad_frame_payload;
}
error_code badControlSizeError() {
  return websocket::error::bad_control_size;
}

}  // namespace quotecheck::backend::clients
