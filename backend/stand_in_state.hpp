// Inside the stand-in backend: the running server's state, shared by the
// connection threads, the live feed and the control functions.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "stand_in_backend.hpp"

namespace quotecheck::backend {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using boost::system::error_code;

// One accepted connection served by its own thread.
struct Connection {
  explicit Connection(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;  // used only by the connection's thread
  std::mutex mutex;    // guards wakeFd
  int wakeFd = -1;     // duplicate descriptor, shut down to wake the thread
  std::thread thread;
  std::atomic<bool> finished{false};
};

struct LiveSession;

struct StandInState {
  explicit StandInState(StandInConfig c) : config(std::move(c)), acceptor(ioc) {}
  ~StandInState();

  StandInConfig config;
  net::io_context ioc;  // the accept loop and live feed connections
  tcp::acceptor acceptor;
  std::thread acceptThread;
  std::vector<std::shared_ptr<LiveSession>> live;  // touched on the ioc thread only
  std::mutex stopMutex;                            // serialises stopStandIn calls
  bool stopped = false;

  std::mutex mutex;  // guards everything below
  std::condition_variable changed;
  bool stopping = false;
  std::vector<RecordedRequest> requests;
  std::vector<FeedRecord> feeds;
  std::list<std::shared_ptr<Connection>> connections;

  std::mutex httpMutex;  // answers are computed one at a time
};

// The index of a feed that is not recorded (keepRecords off).
inline constexpr std::size_t kNoRecord = std::numeric_limits<std::size_t>::max();

inline void recordRequest(StandInState& st, RecordedRequest request) {
  if (!st.config.keepRecords) return;
  std::lock_guard lock(st.mutex);
  st.requests.push_back(std::move(request));
  st.changed.notify_all();
}

inline std::size_t addFeed(StandInState& st, std::string target) {
  if (!st.config.keepRecords) return kNoRecord;
  std::lock_guard lock(st.mutex);
  st.feeds.emplace_back().target = std::move(target);
  st.changed.notify_all();
  return st.feeds.size() - 1;
}

template <class F>
void updateFeed(StandInState& st, std::size_t index, F&& change) {
  if (index == kNoRecord) return;
  std::lock_guard lock(st.mutex);
  change(st.feeds[index]);
  st.changed.notify_all();
}

// Records a close frame from the client. A close frame without payload has no
// code, so only a caller that saw the frame itself (`seen`) can tell it came.
inline void recordClose(StandInState& st, std::size_t index, const websocket::close_reason& reason,
                        bool seen) {
  if (!seen && reason.code == websocket::close_code::none) return;
  updateFeed(st, index, [&](FeedRecord& r) {
    r.closeFrameReceived = true;
    r.closeCodeReceived = reason.code;
    r.closeReasonReceived.assign(reason.reason.data(), reason.reason.size());
  });
}

}  // namespace quotecheck::backend
