// Waiting for a descriptor with a deadline and a cancel signal, the one wait
// under every blocking network step.
#pragma once

#include "base/clock.hpp"

#include <boost/system/error_code.hpp>

#include <chrono>

namespace quotecheck {

// Waits until `fd` is ready for `events` (poll(2) flags). False, with `ec`
// set, once `deadline` passes (timed_out) or `cancelFd` is readable
// (operation_aborted; -1: no cancel signal).
bool waitReady(int fd, short events, Clock::time_point deadline, int cancelFd,
               boost::system::error_code& ec);

}  // namespace quotecheck
