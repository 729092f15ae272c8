// A stand-in for the trading backend: a Beast server on loopback whose
// behaviour the caller sets. Tests drive it directly; the demo backend program
// builds on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace quotecheck::backend {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One HTTP request as it arrived (upgrade requests for /ws included).
struct RecordedRequest {
  std::string method;
  std::string target;
  Headers headers;  // in arrival order, names as sent
  std::string body;
};

struct HttpAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  Headers headers;                    // extra headers, such as Location
  bool silent = false;                // read the request, never answer, keep the connection open
  bool dropWithoutAnswer = false;     // read the request, then close the connection
  std::chrono::milliseconds drip{0};  // > 0: send the answer one byte per interval
  // Non-empty: these bytes go out instead of an answer built from the fields
  // above (for interim answers, false lengths, endless bodies); then the
  // connection stays open until the client leaves.
  std::string raw;
};

// An answer with the given status and body and no other settings.
HttpAnswer httpAnswer(int status, std::string body, std::string contentType = "application/json");

// One step of a scripted feed connection, played after the upgrade.
struct FeedAction {
  enum class Kind { Text, Binary, Ping, Close, Drop, Reset, Raw, Pause };
  Kind kind = Kind::Text;
  std::string data;           // message, ping payload, close reason or raw bytes
  std::size_t fragments = 1;  // Text/Binary: split over this many frames
  std::uint16_t closeCode = 1000;
  std::chrono::milliseconds pause{0};
};

FeedAction text(std::string message, std::size_t fragments = 1);
FeedAction binary(std::string message, std::size_t fragments = 1);
FeedAction ping(std::string payload = {});
// A close frame; Beast then awaits the client's answer and ends the
// connection. A reason over 123 bytes (beyond what Beast sends) goes out as a
// raw frame and the script goes on.
FeedAction closeFrame(std::uint16_t code, std::string reason = {});
FeedAction drop();                  // close TCP without a close frame
FeedAction reset();                 // abort the TCP connection (RST)
FeedAction raw(std::string bytes);  // bytes straight onto TCP, no framing
FeedAction pause(std::chrono::milliseconds duration);

// One unmasked WebSocket frame as a server sends it (opcode 0x1 text, 0x2
// binary, 0x8 close, 0x9 ping, ...), for Raw steps that Beast would refuse to
// write: half frames, oversized control frames, bad close payloads.
std::string serverFrame(std::uint8_t opcode, std::string_view payload, bool fin = true);

struct FeedBehaviour {
  int refuseStatus = 0;            // non-zero: answer the upgrade with this HTTP status
  std::string rawHandshakeAnswer;  // non-empty: written instead of an upgrade answer, then close
  // Non-empty: 401 unless the query token equals it. The token is everything
  // after "?token=" in the target, taken as sent (the checker does not escape it).
  std::string requiredToken;
  std::vector<FeedAction> script;
  // After the script, keep reading until the client goes away (answering its
  // control frames) so that the way it left is recorded.

  // When set: 401 unless it accepts the query token (after requiredToken).
  // Called from connection threads, possibly at the same time.
  std::function<bool(std::string_view token)> acceptToken;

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
  std::size_t maxQueued = 4096;             // live: a client this many messages behind is dropped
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
  std::uint16_t port = 0;         // 0: an ephemeral port
  bool acceptConnections = true;  // false: listen but never accept (health never answered)
  // Answers every plain HTTP request. Default: /health 200, /api/v1/login 200
  // with {"token":"test-token"} to a POST, anything else 404. Called for one
  // request at a time, so it may keep state without a lock of its own.
  std::function<HttpAnswer(const RecordedRequest&)> http;
  FeedBehaviour feed;
  bool keepRecords = true;  // false: record nothing (a long-running server)
};

struct StandInState;  // the running server

struct StandInBackend {
  std::shared_ptr<StandInState> state;
  std::uint16_t port = 0;
};

// Starts listening on 127.0.0.1; the error text is empty on success.
std::pair<StandInBackend, std::string> startStandIn(StandInConfig config);

struct StandInStart {
  StandInBackend backend;
  std::string error;     // empty on success
  std::error_code code;  // the system error behind `error`, such as address in use
};
StandInStart startStandInDetailed(StandInConfig config);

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
