// A stand-in for the trading backend: a Beast server on loopback whose
// behaviour the caller sets. Tests drive it directly; the demo backend program
// builds on it. This header stays free of Boost, so every test may include it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend_error.hpp"
#include "feed_script.hpp"
#include "http_answers.hpp"

namespace quotecheck::backend {

// Whether the feed lets a client in with the token of its query: everything
// after "?token=" in the target, taken as sent (the checker does not escape it).
using TokenCheck = std::function<bool(std::string_view token)>;

// A check that lets in exactly this token.
TokenCheck onlyToken(std::string token);

struct FeedBehaviour {
  int refuseStatus = 0;            // non-zero: answer the upgrade with this HTTP status
  std::string rawHandshakeAnswer;  // non-empty: written instead of an upgrade answer, then close
  bool silentUpgrade = false;      // read the upgrade, never answer it, keep the connection open
  // When set: 401 unless it accepts the query token. Called from connection
  // threads, possibly at the same time.
  TokenCheck acceptToken;

  // Played after the upgrade. Then the connection keeps reading until the
  // client goes away (answering its control frames), so that the way it left
  // is recorded.
  std::vector<FeedAction> script;

  // Live mode: instead of playing the script, the connection joins the live
  // feed and gets every message given to publishFeed, as text, until it ends.
  bool live = false;
  // Live: first send `floodCount` messages made by `flood(i)`, i = 0, 1, ...,
  // as fast as the socket takes them; the connection then stays open, or
  // gets a close frame (1000, "flood done") with `closeAfterFlood`.
  std::uint64_t floodCount = 0;
  std::function<std::string(std::uint64_t index)> flood;
  bool closeAfterFlood = false;
  std::chrono::milliseconds dropAfter{0};   // live, > 0: close TCP after this, no close frame
  std::chrono::milliseconds closeAfter{0};  // live, > 0: close frame (1001) after this
  // Live, > 0: every connection ends this long after its upgrade, by turns
  // with a close frame (1001) and by closing TCP without one, the first with
  // the close frame: a feed that keeps falling over, both ways.
  std::chrono::milliseconds flapEvery{0};
  std::size_t maxQueued = 4096;  // live: a client this many messages behind is dropped
};

// What happened on one accepted feed connection.
struct FeedRecord {
  std::string target;
  bool upgraded = false;
  std::vector<std::string> pongs;  // payloads of pongs received
  bool closeFrameReceived = false;
  std::uint16_t closeCodeReceived = 0;
  std::string closeReasonReceived;
  bool ended = false;  // the connection is over (the client left, or the script ended it)
};

struct StandInConfig {
  std::uint16_t port = 0;             // 0: an ephemeral port
  std::string address = "127.0.0.1";  // a loopback address: "127.0.0.1" or "::1"
  bool acceptConnections = true;      // false: listen but never accept (health never answered)
  // Answers every plain HTTP request; `defaultAnswer` when unset. Called for
  // one request at a time under the server's lock, so it may keep state
  // without a lock of its own, and must not call back into the stand-in.
  std::function<HttpAnswer(const RecordedRequest&)> http;
  FeedBehaviour feed;
  bool keepRecords = true;  // false: record nothing (a long-running server)
};

struct StandInState;  // the running server

struct StandInBackend {
  std::shared_ptr<StandInState> state;
  std::uint16_t port = 0;
};

struct StandInStart {
  StandInBackend backend;
  BackendError error;  // such as the port being in use
};

// Starts listening on the configured loopback address.
StandInStart startStandIn(StandInConfig config);

// Sends a text message to every live feed connection (see FeedBehaviour::live).
void publishFeed(const StandInBackend& backend, std::string message);

// Stops accepting, drops every open connection and joins its threads.
void stopStandIn(StandInBackend& backend);

std::vector<RecordedRequest> recordedRequests(const StandInBackend& backend);
std::vector<FeedRecord> feedRecords(const StandInBackend& backend);

// Blocks until `ready` holds for the records or the timeout passes; returns
// whether it held. Lets tests await events instead of sleeping.
bool waitForFeeds(const StandInBackend& backend,
                  const std::function<bool(const std::vector<FeedRecord>&)>& ready,
                  std::chrono::milliseconds timeout);

}  // namespace quotecheck::backend
