// The stand-in's answers to plain HTTP requests: built from the fields of an
// HttpAnswer, or its raw bytes, dripped, withheld or cut off as it says.
#include "http_answers.hpp"

#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

#include "net/backend_contract.hpp"
#include "request_target.hpp"
#include "stand_in_state.hpp"

namespace quotecheck::backend {
namespace {

std::string serialise(const HttpAnswer& answer, unsigned version, bool keepAlive) {
  http::response<http::string_body> res;
  res.version(version);
  res.result(static_cast<unsigned>(answer.status));
  if (!answer.contentType.empty()) res.set(http::field::content_type, answer.contentType);
  for (const auto& [name, value] : answer.headers) res.insert(name, value);
  res.body() = answer.body;
  res.keep_alive(keepAlive);
  res.prepare_payload();
  http::response_serializer<http::string_body> serializer{res};
  std::string bytes;
  error_code ec;
  do {
    serializer.next(ec, [&](error_code&, const auto& buffers) {
      bytes += beast::buffers_to_string(buffers);
      serializer.consume(beast::buffer_bytes(buffers));
    });
  } while (!ec && !serializer.is_done());
  return bytes;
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

HttpAnswer answerFor(StandInState& st, const RecordedRequest& request) {
  if (!st.config.http) return defaultAnswer(request);
  std::lock_guard lock(st.mutex);
  return st.config.http(request);
}

}  // namespace

void readUntilGone(tcp::socket& socket) {
  char buf[4096];
  error_code ec;
  while (!ec) socket.read_some(net::buffer(buf), ec);
}

HttpAnswer httpAnswer(int status, std::string body, std::string contentType) {
  HttpAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.contentType = std::move(contentType);
  return answer;
}

HttpAnswer defaultAnswer(const RecordedRequest& request) {
  std::string_view path = targetPath(request.target);
  if (path == kHealthPath) return httpAnswer(200, R"({"status":"ok"})");
  if (path == kLoginPath && request.method == "POST")
    return httpAnswer(200, R"({"token":"test-token"})");
  return httpAnswer(404, R"({"error":"not found"})");
}

void writeAnswer(tcp::socket& socket, const HttpAnswer& answer) {
  error_code ec;
  net::write(socket, net::buffer(serialise(answer, 11, false)), ec);
}

bool answerRequest(StandInState& st, Connection& c, const Request& req,
                   const RecordedRequest& record) {
  HttpAnswer answer = answerFor(st, record);
  if (answer.silent) {
    readUntilGone(c.socket);
    return false;
  }
  if (answer.dropWithoutAnswer) return false;
  error_code ec;
  if (!answer.raw.empty()) {
    net::write(c.socket, net::buffer(answer.raw), ec);
    if (!ec) readUntilGone(c.socket);
    return false;
  }
  bool keepAlive = req.keep_alive();
  std::string bytes = serialise(answer, req.version(), keepAlive);
  if (answer.drip.count() > 0)
    ec = dripWrite(st, c.socket, bytes, answer.drip);
  else
    net::write(c.socket, net::buffer(bytes), ec);
  return !ec && keepAlive;
}

}  // namespace quotecheck::backend
