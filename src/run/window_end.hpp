// How the run's monitoring window ended.
#pragma once

namespace quotecheck {

enum class WindowEnd {
  feedNeverOpened,  // no window ran
  timer,            // the window ran its full length
  feedClosed,       // the feed ended during the window
  deadline,         // the run's deadline came first
};

}  // namespace quotecheck
