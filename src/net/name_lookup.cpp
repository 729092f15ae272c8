#include "net/name_lookup.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace quotecheck {

namespace {

// What the lookup's thread hands back; shared, since either side may be the
// last to let go of it.
struct PendingLookup {
  ~PendingLookup() {
    if (doneFd >= 0) ::close(doneFd);
  }
  int doneFd = -1;  // an eventfd, readable once the answer is in
  std::mutex mutex;
  Endpoints found;
  boost::system::error_code ec;
};

}  // namespace

Endpoints systemLookup(const std::string& host, unsigned short port,
                       boost::system::error_code& ec) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::resolver resolver(io);
  auto results = resolver.resolve(host, std::to_string(port), ec);
  if (ec) return {};
  return Endpoints(results.begin(), results.end());
}

Endpoints lookupName(const std::string& host, unsigned short port, Clock::time_point deadline,
                     int cancelFd, boost::system::error_code& ec, const BlockingLookup& lookup) {
  ec = {};
  // An address needs no lookup, nor a thread (the usual -H 127.0.0.1).
  boost::system::error_code notAnAddress;
  auto address = boost::asio::ip::make_address(host, notAnAddress);
  if (!notAnAddress) return {{address, port}};
  auto pending = std::make_shared<PendingLookup>();
  pending->doneFd = ::eventfd(0, EFD_CLOEXEC);
  if (pending->doneFd < 0) {
    ec = boost::system::error_code(errno, boost::system::system_category());
    return {};
  }
  try {
    std::thread([pending, host, port, lookup] {
      boost::system::error_code result;
      Endpoints found = lookup(host, port, result);
      {
        std::lock_guard lock(pending->mutex);
        pending->found = std::move(found);
        pending->ec = result;
      }
      const std::uint64_t one = 1;
      [[maybe_unused]] auto written = ::write(pending->doneFd, &one, sizeof one);
    }).detach();
  } catch (const std::system_error& error) {  // no thread to be had
    ec = boost::system::error_code(error.code().value(), boost::system::system_category());
    return {};
  }
  if (!waitReady(pending->doneFd, POLLIN, deadline, cancelFd, ec)) return {};
  std::lock_guard lock(pending->mutex);
  ec = pending->ec;
  return std::move(pending->found);
}

}  // namespace quotecheck
