// The reference for the flood benchmark: the least a feed reader can do. It
// logs in, opens the feed, reads whole messages and writes one fixed line of
// a tick line's length per message to standard error, with no decoding and no
// formatting. It ends when the feed ends.
//
// With --parse it also runs every message through Boost.JSON's parser, as
// quotecheck's decoder does, with a handler that keeps nothing: the least a
// reader that understands the messages can do with this library.
//
// With --batched the lines are gathered and written 64 KiB at a time, about
// once per socket read, as quotecheck writes them.
//   limit_reader [port] [--parse] [--batched]
#include <unistd.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <boost/json/basic_parser_impl.hpp>

#include <cstdio>
#include <string>
#include <string_view>

#include "json/json_no_op_handler.hpp"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

int main(int argc, char** argv) {
  std::string port = "7999";
  bool parse = false;
  bool batched = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--parse") {
      parse = true;
    } else if (std::string_view(argv[i]) == "--batched") {
      batched = true;
    } else {
      port = argv[i];
    }
  }
  net::io_context io;
  net::ip::tcp::resolver resolver(io);
  auto endpoints = resolver.resolve("127.0.0.1", port);

  // Log in for a token, as any client must.
  net::ip::tcp::socket login(io);
  net::connect(login, endpoints);
  http::request<http::string_body> req{http::verb::post, "/api/v1/login", 11};
  req.set(http::field::host, "127.0.0.1:" + port);
  req.set(http::field::content_type, "application/json");
  req.body() = R"({"account_number":"demo-user","password":"tulipfox"})";
  req.prepare_payload();
  http::write(login, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(login, buffer, res);
  std::string token(boost::json::parse(res.body()).at("token").as_string());

  websocket::stream<net::ip::tcp::socket> ws(io);
  net::connect(ws.next_layer(), endpoints);
  ws.handshake("127.0.0.1:" + port, "/ws?token=" + token);

  // As long as a typical tick line with its time prefix.
  const std::string line =
      "2026/12/15 09:30:01 ✅ [  1] XAUUSD: Bid= 2650.45 Ask= 2650.95 Spread= 0.50 ↑ +0.50 | "
      "LP=LMAX       | 09:30:01\n";
  beast::flat_buffer message;
  boost::json::parse_options options;
  options.max_depth = 1000;
  boost::json::basic_parser<quotecheck::NoOpHandler> parser(options);
  long count = 0;
  std::string gathered;
  auto writeGathered = [&] {
    bool written = ::write(STDERR_FILENO, gathered.data(), gathered.size()) >= 0;
    gathered.clear();
    return written;
  };
  for (;;) {
    beast::error_code ec;
    ws.read(message, ec);
    if (ec) break;
    if (parse) {
      parser.reset();
      auto data = message.cdata();
      parser.write_some(false, static_cast<const char*>(data.data()), data.size(), ec);
      if (ec) break;
    }
    message.clear();
    ++count;
    if (batched) {
      gathered += line;
      if (gathered.size() >= 64 * 1024 && !writeGathered()) break;
    } else if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
      break;
    }
  }
  if (!gathered.empty()) writeGathered();
  std::fprintf(stdout, "%ld\n", count);
  return 0;
}
