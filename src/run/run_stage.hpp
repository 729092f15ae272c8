// The parts of a run, in order, and what each connection stage's record
// holds.
#pragma once

#include <chrono>
#include <string>

namespace quotecheck {

using Seconds = std::chrono::duration<double>;

// The first three are the connection stages.
enum class RunStage { health, login, connect, window, tickFiles };

struct StageRecord {
  bool attempted = false;
  bool answered = false;  // an HTTP answer came (health, login)
  bool ok = false;        // health: answered; login: a token came; connect: the feed opened
  int httpStatus = 0;     // the HTTP answer's status (health, login); 0 without one
  std::string error;      // why it failed; empty when it did not
  Seconds duration{0};
};

}  // namespace quotecheck
