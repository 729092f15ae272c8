// The demo trading backend behind `quotecheck-backend`: health, login with
// issued tokens, a live quote feed for holders of a token, and the daily tick
// files, with one scenario per failure the checker diagnoses.
#pragma once

#include <cstdint>
#include <memory>

#include "backend_error.hpp"
#include "demo_options.hpp"

namespace quotecheck::backend {

struct DemoState;

struct DemoBackend {
  std::shared_ptr<DemoState> state;
  std::uint16_t port = 0;
};

struct DemoStart {
  DemoBackend backend;
  BackendError error;  // such as the port being in use
};

DemoStart startDemo(DemoOptions options);
// Stops the market, writes the last ticks out, closes every connection.
void stopDemo(DemoBackend& backend);

}  // namespace quotecheck::backend
