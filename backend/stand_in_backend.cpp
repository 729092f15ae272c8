// Starting and stopping the stand-in, and what it recorded.
#include "stand_in_backend.hpp"

#include <boost/asio/post.hpp>

#include "stand_in_state.hpp"

namespace quotecheck::backend {

StandInState::~StandInState() {
  stopServer(*this);
}

TokenCheck onlyToken(std::string token) {
  return [token = std::move(token)](std::string_view given) { return given == token; };
}

StandInStart startStandIn(StandInConfig config) {
  auto state = std::make_shared<StandInState>(std::move(config));
  error_code ec;
  auto fail = [&](std::string_view what) {
    return StandInStart{{}, {std::string(what) + ": " + ec.message(), ec}};
  };
  const net::ip::address address = net::ip::make_address(state->config.address, ec);
  if (ec) return fail("address " + state->config.address);
  tcp::endpoint endpoint(address, state->config.port);
  state->acceptor.open(endpoint.protocol(), ec);
  if (ec) return fail("open");
  state->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  state->acceptor.bind(endpoint, ec);
  if (ec)
    return fail("bind " + state->config.address + " port " + std::to_string(state->config.port));
  state->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return fail("listen");
  std::uint16_t port = state->acceptor.local_endpoint(ec).port();
  if (ec) return fail("local endpoint");
  if (state->config.acceptConnections) startAccepting(*state);
  return {StandInBackend{std::move(state), port}, {}};
}

void publishFeed(const StandInBackend& backend, std::string message) {
  if (!backend.state || !backend.state->config.acceptConnections) return;
  StandInState& st = *backend.state;
  {
    // After the stop the io_context no longer runs; nothing may pile up there.
    std::lock_guard lock(st.mutex);
    if (st.stopping) return;
  }
  auto shared = std::make_shared<const std::string>(std::move(message));
  net::post(st.ioc, [&st, shared] { deliverToLiveFeeds(st, shared); });
}

void stopStandIn(StandInBackend& backend) {
  if (backend.state) stopServer(*backend.state);
}

// ---- records ----------------------------------------------------------------

void recordRequest(StandInState& st, RecordedRequest request) {
  if (!st.config.keepRecords) return;
  std::lock_guard lock(st.mutex);
  st.requests.push_back(std::move(request));
  st.changed.notify_all();
}

std::size_t addFeed(StandInState& st, std::string target) {
  if (!st.config.keepRecords) return kNoRecord;
  std::lock_guard lock(st.mutex);
  st.feeds.emplace_back().target = std::move(target);
  st.changed.notify_all();
  return st.feeds.size() - 1;
}

void updateFeed(StandInState& st, std::size_t index,
                const std::function<void(FeedRecord&)>& change) {
  if (index == kNoRecord) return;
  std::lock_guard lock(st.mutex);
  change(st.feeds[index]);
  st.changed.notify_all();
}

void recordClose(StandInState& st, std::size_t index, const websocket::close_reason& reason,
                 bool seen) {
  if (!seen && reason.code == websocket::close_code::none) return;
  updateFeed(st, index, [&](FeedRecord& r) {
    r.closeFrameReceived = true;
    r.closeCodeReceived = reason.code;
    r.closeReasonReceived.assign(reason.reason.data(), reason.reason.size());
  });
}

std::vector<RecordedRequest> recordedRequests(const StandInBackend& backend) {
  if (!backend.state) return {};
  std::lock_guard lock(backend.state->mutex);
  return backend.state->requests;
}

std::vector<FeedRecord> feedRecords(const StandInBackend& backend) {
  if (!backend.state) return {};
  std::lock_guard lock(backend.state->mutex);
  return backend.state->feeds;
}

bool waitForFeeds(const StandInBackend& backend,
                  const std::function<bool(const std::vector<FeedRecord>&)>& ready,
                  std::chrono::milliseconds timeout) {
  if (!backend.state) return false;
  StandInState& st = *backend.state;
  std::unique_lock lock(st.mutex);
  return st.changed.wait_for(lock, timeout, [&] { return ready(st.feeds); });
}

}  // namespace quotecheck::backend
