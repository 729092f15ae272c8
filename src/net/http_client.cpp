#include "net/http_client.hpp"

#include "base/format.hpp"
#include "json/json_value_scan.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <optional>

namespace quotecheck {

namespace http = boost::beast::http;

namespace {

struct Hop {
  HttpResponse response;
  std::string location;
  std::string error;
};

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

using ResponseParser = http::response_parser<http::string_body>;

// Reads up to the final answer's header, past any interim (1xx) answers.
// Nothing of the body is read: its declared length is no limit here.
boost::system::error_code readFinalHeader(TimedSocket& stream, boost::beast::flat_buffer& buffer,
                                          std::optional<ResponseParser>& parser) {
  for (;;) {
    parser.emplace();
    parser->header_limit(kMaxHttpHeader);
    parser->body_limit(boost::none);
    boost::system::error_code ec;
    http::read_header(stream, buffer, *parser, ec);
    if (ec) return ec;
    unsigned status = parser->get().result_int();
    if (status < 100 || status > 199 || status == 101) return ec;
  }
}

// Reads the body until its first JSON value is over, the body ends, or
// kMaxHttpBody bytes have come. A body cut short still counts: the answer
// has arrived, and the caller decodes what there is.
std::string readFirstJsonValue(TimedSocket& stream, boost::beast::flat_buffer& buffer,
                               ResponseParser& parser) {
  std::string& body = parser.get().body();
  JsonValueScan scan;
  std::size_t scanned = 0;
  while (!parser.is_done() && body.size() < kMaxHttpBody) {
    boost::system::error_code ec;
    http::read_some(stream, buffer, parser, ec);
    if (ec) break;
    if (scanJsonPiece(scan, std::string_view(body).substr(scanned))) break;
    scanned = body.size();
  }
  return std::move(body);
}

std::string durationText(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return formatText("%d s", limit.count() / 1000);
  return formatText("%d ms", limit.count());
}

Hop exchangeOnce(const boost::urls::url& url, const std::string& method, const HttpRequest& request,
                 const std::string& body) {
  Hop hop;
  std::unique_ptr<HttpConnection> conn;
  try {
    conn = std::make_unique<HttpConnection>();
  } catch (const boost::system::system_error& e) {
    // Asio throws when it cannot have a descriptor for its reactor (EMFILE).
    hop.error = e.code().message();
    return hop;
  }
  TimedSocket& stream = conn->stream;
  stream.cancelFd = request.cancelFd;
  // Each hop has its own limit, within what is left of the run's.
  stream.deadline = stepDeadline(request.timeout, request.deadline);
  auto fail = [&](const boost::system::error_code& ec) {
    if (cutAtRunDeadline(ec, stream, request.deadline)) {
      hop.error = "cut at the run's deadline";
    } else if (ec == boost::asio::error::timed_out) {
      hop.error = "no answer within " + durationText(request.timeout);
    } else {
      hop.error = ec.message();
    }
    return std::move(hop);
  };

  unsigned short port = url.has_port() ? url.port_number() : 80;
  std::string host(url.encoded_host());
  if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
  if (auto ec = connectTimed(conn->io, stream, host, port)) return fail(ec);

  // Path and query, put together here: encoded_target() trips an assertion
  // of Boost.URL 1.81 on resolved URLs.
  std::string target(url.encoded_path());
  if (target.empty()) target = "/";
  if (url.has_query()) target += "?" + std::string(url.encoded_query());
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  req.set(http::field::host, std::string(url.encoded_host_and_port()));
  if (!body.empty() || method == "POST") {
    req.set(http::field::content_type, request.contentType);
    req.body() = body;
    req.prepare_payload();
  }
  boost::system::error_code ec;
  http::write(stream, req, ec);
  if (ec) return fail(ec);

  boost::beast::flat_buffer buffer;
  std::optional<ResponseParser> parser;
  if (auto error = readFinalHeader(stream, buffer, parser)) return fail(error);

  hop.response.status = static_cast<int>(parser->get().result_int());
  if (auto location = parser->get().find(http::field::location); location != parser->get().end())
    hop.location = std::string(location->value());
  bool followed = isRedirect(hop.response.status) && !hop.location.empty();
  if (request.readBody && !followed)
    hop.response.body = readFirstJsonValue(stream, buffer, *parser);
  hop.response.connection = std::move(conn);
  return hop;
}

}  // namespace

HttpResult httpExchange(const HttpRequest& request) {
  HttpResult result;
  auto parsed = boost::urls::parse_uri(request.url);
  if (!parsed || parsed->scheme() != "http") {
    result.error = formatText("%s %s: not an http URL", request.method, request.url);
    return result;
  }
  boost::urls::url url = *parsed;
  std::string method = request.method;
  std::string body = request.body;

  for (int redirects = 0;; ++redirects) {
    Hop hop = exchangeOnce(url, method, request, body);
    if (!hop.error.empty()) {
      result.error = formatText("%s %s: %s", method, std::string(url.buffer()), hop.error);
      return result;
    }
    if (!isRedirect(hop.response.status) || hop.location.empty()) {
      result.response = std::move(hop.response);
      return result;
    }
    if (redirects == kMaxRedirects) {
      result.error = formatText("%s %s: stopped after %d redirects", method,
                                std::string(url.buffer()), kMaxRedirects);
      return result;
    }
    auto reference = boost::urls::parse_uri_reference(hop.location);
    boost::urls::url next = url;
    if (!reference || !next.resolve(*reference) || next.scheme() != "http" ||
        !next.has_authority()) {
      result.error = formatText("%s %s: cannot follow the redirect to %s", method,
                                std::string(url.buffer()), hop.location);
      return result;
    }
    next.remove_fragment();
    // As browsers do: 301 and 302 turn a POST into a GET, 303 turns anything
    // but HEAD into a GET; 307 and 308 repeat the request as it was. A body
    // repeated (the login's holds the password) goes to the same host only,
    // as the URL writes it; another port of that host is the same backend.
    int status = hop.response.status;
    if ((status == 307 || status == 308) && !body.empty() &&
        next.encoded_host() != url.encoded_host()) {
      result.error =
          formatText("%s %s: redirected to another host, %s; nothing was sent there", method,
                     std::string(url.buffer()), std::string(next.encoded_host()));
      return result;
    }
    if ((status == 303 && method != "HEAD") ||
        ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      body.clear();
    }
    url = std::move(next);
  }
}

}  // namespace quotecheck
