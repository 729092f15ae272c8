// Live feed connections of the stand-in backend: asynchronous Beast sessions
// on the server's io_context thread, each getting every published message.
#pragma once

#include <memory>
#include <string>

#include "stand_in_state.hpp"

namespace quotecheck::backend {

// Takes over an upgrade request's socket; the session starts on the io_context
// thread. `index` is the connection's feed record.
void joinLiveFeed(StandInState& st, tcp::socket socket, http::request<http::string_body> request,
                  std::size_t index);

// Both run on the io_context thread.
void deliverToLiveFeeds(StandInState& st, const std::shared_ptr<const std::string>& message);
void endLiveFeeds(StandInState& st);

}  // namespace quotecheck::backend
