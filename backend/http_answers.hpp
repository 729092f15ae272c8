// The stand-in's plain HTTP side: the requests as they arrived and the answers
// a test scripts for them.
#pragma once

#include <chrono>
#include <string>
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

// What the stand-in answers when the test sets no answers of its own:
// /health 200, /api/v1/login 200 with {"token":"test-token"} to a POST,
// anything else 404.
HttpAnswer defaultAnswer(const RecordedRequest& request);

}  // namespace quotecheck::backend
