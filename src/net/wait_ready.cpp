#include "net/wait_ready.hpp"

#include <poll.h>

#include <boost/asio/error.hpp>

#include <algorithm>
#include <cerrno>

namespace quotecheck {

bool waitReady(int fd, short events, Clock::time_point deadline, int cancelFd,
               boost::system::error_code& ec) {
  for (;;) {
    int timeoutMs = -1;
    if (deadline != Clock::time_point::max()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        ec = boost::asio::error::timed_out;
        return false;
      }
      // Round up so the wait never ends a little before the deadline.
      timeoutMs = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
    }
    pollfd entries[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    int ready = ::poll(entries, cancelFd >= 0 ? 2 : 1, timeoutMs);
    if (ready > 0 && cancelFd >= 0 && entries[1].revents != 0) {
      ec = boost::asio::error::operation_aborted;
      return false;
    }
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      ec = boost::system::error_code(errno, boost::system::system_category());
      return false;
    }
  }
}

}  // namespace quotecheck
