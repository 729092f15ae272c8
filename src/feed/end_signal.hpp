// A one-shot signal one thread raises and another waits for, with a deadline.
#pragma once

#include "base/clock.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quotecheck {

// A one-shot signal: raised once, raising never waits for a listener.
struct EndSignal {
  std::mutex lock;
  std::condition_variable changed;
  bool raised = false;

  void raise() {
    {
      std::lock_guard guard(lock);
      raised = true;
    }
    changed.notify_all();
  }

  // Whether the signal was raised before `deadline`.
  bool waitUntil(Clock::time_point deadline) {
    std::unique_lock guard(lock);
    return changed.wait_until(guard, deadline, [this] { return raised; });
  }
};

}  // namespace quotecheck
