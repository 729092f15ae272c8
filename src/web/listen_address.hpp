// Where a server listens, as an operator writes it: "HOST:PORT",
// "[IPv6]:PORT" or ":PORT" for every address.
#pragma once

#include <string>
#include <string_view>

namespace quotecheck {

struct ListenAddress {
  std::string host;  // an IP address, "localhost", or empty for every address
  unsigned short port = 0;
};

struct ListenAddressParse {
  ListenAddress address;
  std::string error;  // in words; empty when parsed
};

ListenAddressParse parseListenAddress(std::string_view text);

}  // namespace quotecheck
