// A host name's addresses before a deadline, given up when a cancel signal is
// raised. The system resolver (getaddrinfo(3)) may wait many seconds for a
// DNS server and cannot be interrupted, so it runs on a thread of its own,
// which is left to finish alone when its caller stops waiting.
#pragma once

#include "net/wait_ready.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <functional>
#include <string>
#include <vector>

namespace quotecheck {

using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;

// A lookup that blocks until it has its answer.
using BlockingLookup = std::function<Endpoints(const std::string& host, unsigned short port,
                                               boost::system::error_code& ec)>;

// The system resolver's answer.
Endpoints systemLookup(const std::string& host, unsigned short port, boost::system::error_code& ec);

// The address `host` spells, or `lookup`'s answer for a name, or none with
// `ec` set: the lookup's own error, timed_out once `deadline` passes,
// operation_aborted once `cancelFd` (a CancelSignal's; -1: none) is readable.
Endpoints lookupName(const std::string& host, unsigned short port, Clock::time_point deadline,
                     int cancelFd, boost::system::error_code& ec,
                     const BlockingLookup& lookup = systemLookup);

}  // namespace quotecheck
