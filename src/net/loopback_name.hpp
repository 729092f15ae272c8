// Host names that mean this machine's loopback interface (RFC 6761), answered
// without the system resolver: a fully static program has no name-service
// modules, and a bare container may have no `localhost` line in /etc/hosts.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <string_view>
#include <vector>

namespace quotecheck {

// True for `localhost` and every name under it (`api.localhost`), in any
// case, with or without the root's trailing dot.
bool isLoopbackName(std::string_view host);

// 127.0.0.1 then ::1 at `port` for a loopback name; empty for any other host,
// which goes to the resolver.
std::vector<boost::asio::ip::tcp::endpoint> loopbackEndpoints(std::string_view host,
                                                              unsigned short port);

}  // namespace quotecheck
