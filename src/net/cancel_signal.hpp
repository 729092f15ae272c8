// A stop one thread raises for another's blocking network steps.
#pragma once

namespace quotecheck {

// An eventfd, readable once raised: every wait of a socket given its
// descriptor (TimedSocket::cancelFd, HttpRequest::cancelFd,
// FeedDialer::cancelFd) then ends with operation_aborted.
struct CancelSignal {
  CancelSignal();
  ~CancelSignal();
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;
  void raise();
  int fd = -1;
};

}  // namespace quotecheck
