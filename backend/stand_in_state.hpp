// Inside the stand-in backend: the running server's state, shared by the
// connection threads, the live feed and the control functions, and what each
// part of the server does with it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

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
using Request = http::request<http::string_body>;

// One accepted connection served by its own thread.
struct Connection {
  explicit Connection(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;  // used only by the connection's thread
  int wakeFd = -1;     // a duplicate descriptor, shut down to wake the thread; under the lock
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
  std::uint64_t flapped = 0;  // live feeds ended by flapEvery so far; ioc thread only

  // One lock for what the threads share: the records, the connections and
  // their wake descriptors, the stop, and the scripted HTTP answers (computed
  // one at a time).
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  std::vector<RecordedRequest> requests;
  std::vector<FeedRecord> feeds;
  std::list<std::shared_ptr<Connection>> connections;
};

// ---- records (stand_in_backend.cpp) -----------------------------------------

// The index of a feed that is not recorded (keepRecords off).
inline constexpr std::size_t kNoRecord = std::numeric_limits<std::size_t>::max();

void recordRequest(StandInState& st, RecordedRequest request);
std::size_t addFeed(StandInState& st, std::string target);
void updateFeed(StandInState& st, std::size_t index,
                const std::function<void(FeedRecord&)>& change);
// Records a close frame from the client. A close frame without payload has no
// code, so only a caller that saw the frame itself (`seen`) can tell it came.
void recordClose(StandInState& st, std::size_t index, const websocket::close_reason& reason,
                 bool seen);

// ---- connection lifetime and shutdown (connections.cpp) -----------------------

void startAccepting(StandInState& st);
// Stops accepting, ends the live feeds, wakes every connection thread and
// joins it. Only the first call does anything.
void stopServer(StandInState& st);
// Waits for `duration` unless the server stops first; false when it stops.
bool pauseUnlessStopping(StandInState& st, std::chrono::milliseconds duration);
// Lets go of the connection's wake descriptor (the thread no longer blocks,
// or something else now owns the socket).
void releaseWake(StandInState& st, Connection& c);
void dropConnection(tcp::socket& socket);               // shutdown and close: a FIN
void abortConnection(StandInState& st, Connection& c);  // a reset

// ---- the HTTP answers (http_answers.cpp) ------------------------------------

// Answers one plain request; false when the connection is over.
bool answerRequest(StandInState& st, Connection& c, const Request& req,
                   const RecordedRequest& record);
void writeAnswer(tcp::socket& socket, const HttpAnswer& answer);

// ---- the scripted feed (scripted_feed.cpp) ----------------------------------

// Upgrades the connection and plays the script; `index` is its feed record.
void playScriptedFeed(StandInState& st, Connection& c, const Request& req, std::size_t index);

// ---- the live feed (live_feed.cpp), all on the io_context thread -------------

// Takes over an upgrade request's socket; the session starts on the io_context
// thread.
void joinLiveFeed(StandInState& st, tcp::socket socket, Request request, std::size_t index);
// Reads and discards until the peer goes away (or the server stops).
void readUntilGone(tcp::socket& socket);

void deliverToLiveFeeds(StandInState& st, const std::shared_ptr<const std::string>& message);
void endLiveFeeds(StandInState& st);

}  // namespace quotecheck::backend
