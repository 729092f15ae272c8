#include "web/listen_address.hpp"

#include "cli/command_line.hpp"

#include <boost/asio/ip/address.hpp>

namespace quotecheck {

ListenAddressParse parseListenAddress(std::string_view text) {
  ListenAddressParse parse;
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    parse.error = "a listen address needs a port: HOST:PORT or :PORT";
    return parse;
  }
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::optional<unsigned short> number = wholeNumber<unsigned short>(port);
  if (!number) {
    parse.error = "the listen address needs a port number after its last ':'";
    return parse;
  }
  if (!host.empty() && host != "localhost") {
    boost::system::error_code bad;
    boost::asio::ip::make_address(std::string(host), bad);
    if (bad) {
      parse.error = "the listen address must be an IP address or localhost";
      return parse;
    }
  }
  parse.address = {std::string(host), *number};
  return parse;
}

}  // namespace quotecheck
