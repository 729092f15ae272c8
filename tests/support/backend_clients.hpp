// Real Beast clients for the backend tests: one bounded HTTP exchange and a
// WebSocket client that waits for one step at a time, each within a bound. Only declared here, so that the tests that use
// them do not each compile Beast's HTTP and WebSocket headers.
#pragma once

#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "http_answers.hpp"

namespace quotecheck::backend::clients {

using boost::system::error_code;
using namespace std::chrono_literals;

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;
  std::string body;
  Headers headers;  // sent in this order, before Host
};

inline HttpRequest request(std::string method, std::string target, std::string body = {}) {
  return {std::move(method), std::move(target), std::move(body), {}};
}

struct HttpReply {
  error_code ec;
  unsigned status = 0;
  std::string body;
  Headers headers;

  // The value of the first header of that name (any case), or empty.
  std::string header(std::string_view name) const;
  std::size_t count(std::string_view name) const;
};

// One HTTP/1.1 exchange, the whole of it bounded by `deadline`.
HttpReply exchange(std::uint16_t port, const HttpRequest& request,
                   std::chrono::milliseconds deadline = 5s);

struct WsClient {
  WsClient();
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // Each of these waits within a wide bound, and past it fails the test
  // naming what it waited for (`ec` is then timeoutError()).
  error_code open(std::uint16_t port, const std::string& target);
  unsigned status() const;  // of the answer to the opening handshake
  // The next data message, with whether it came as text.
  std::pair<std::string, bool> read(error_code& ec);
  // The next data message if one comes within `deadline`; `timedOut` tells
  // when none did (the client is of no further use then).
  std::string readWithin(std::chrono::milliseconds deadline, error_code& ec, bool& timedOut);
  void readAnyLength();  // no limit on the size of a message
  error_code close(std::uint16_t code, std::string_view reason = {});  // a close handshake
  void drop();                                                         // closes TCP, no close frame
  // The close frame the server sent, once a read reported it.
  std::uint16_t closeCode() const;
  std::string closeReason() const;

  struct Parts;
  std::unique_ptr<Parts> parts;
};

// The errors the tests expect, by name.
error_code eofError();             // the peer closed TCP
error_code resetError();           // the peer reset TCP
error_code timeoutError();         // an exchange ran past its deadline
error_code endOfStreamError();     // HTTP: the connection ended before an answer
error_code closedError();          // WebSocket: a close frame came
error_code badPayloadError();      // WebSocket: a text frame that is not UTF-8
error_code badControlSizeError();  // WebSocket: a control frame over 125 bytes

}  // namespace quotecheck::backend::clients
