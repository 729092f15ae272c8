// An HTTP/1.1 server on one thread of its own that hands each GET and HEAD to
// the program's handler, with bounds on what a client may cost it, and TLS
// and basic auth from a web configuration file.
#pragma once

#include "web/listen_address.hpp"
#include "web/login_refusals.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quotecheck {

struct ServerLimits {
  std::size_t maxRequestBytes = 8 * 1024;  // request line and headers (431); no body is taken
  std::size_t maxTargetBytes = 4 * 1024;   // the request target (414)
  // From the connection (TLS handshake included) or the end of the last
  // answer to the end of a request's headers; and for writing an answer.
  // One deadline each: a trickle does not stretch it.
  std::chrono::milliseconds readTimeout{5000};
  // Past it, the oldest connection that has not sent a whole request gives
  // way; when every one is being answered, the new one is closed. Lowered to
  // half the descriptors left free at start under a low `ulimit -n`.
  std::size_t maxConnections = 32;
  // After running out of descriptors with nothing to give way, the accept
  // loop waits this long, doubling up to maxAcceptBackoff.
  std::chrono::milliseconds minAcceptBackoff{10};
  std::chrono::milliseconds maxAcceptBackoff{1000};
};

// A GET or HEAD that passed the server's checks, as the handler sees it.
struct PageRequest {
  std::string_view target;  // as sent
  std::string_view path;    // the target up to its '?'
};

// The handler's answer; the server adds its own fields and, for HEAD, sends
// the head alone.
struct Page {
  unsigned status = 200;
  std::string contentType;
  std::string body;
  // Fields of the page's own, such as a Content-Security-Policy; one the web
  // config's headers also set is the operator's.
  std::vector<std::pair<std::string, std::string>> headers = {};
};

// Called on the server's thread, one request at a time.
using PageHandler = std::function<Page(const PageRequest&)>;

struct HttpServerConfig {
  ListenAddress address;
  ServerLimits limits;
  std::string webConfigFile;  // empty: plain HTTP, no authentication
  std::string serverName;     // the Server field of every answer; empty: none
  PageHandler handler;
  // Web config reloads and refused logins; may be empty.
  std::function<void(std::string_view)> note;
  // Refused logins are logged one at once, then once a window with a count.
  std::chrono::milliseconds loginRefusalWindow = kLoginRefusalWindow;
};

struct HttpServerState;

struct HttpServer {
  std::shared_ptr<HttpServerState> state;
  unsigned short port = 0;  // the port bound (useful with port 0)
  bool tls = false;
};

struct HttpServerStart {
  HttpServer server;
  std::string error;  // a listen address taken, or a web config refused
};

HttpServerStart startHttpServer(HttpServerConfig config);

void stopHttpServer(HttpServer& server);

}  // namespace quotecheck
