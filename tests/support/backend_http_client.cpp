// The HTTP half of the backend test clients, and the errors by name. Kept
// apart from the WebSocket half so the two heavy halves compile side by side.
#include "support/backend_clients.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/error.hpp>

#include <algorithm>
#include <cctype>

namespace quotecheck::backend::clients {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

tcp::endpoint loopback(std::uint16_t port) {
  return {net::ip::make_address_v4("127.0.0.1"), port};
}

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
