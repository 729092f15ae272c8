#include "feed_script.hpp"

namespace quotecheck::backend {
namespace {

FeedAction step(FeedAction::Kind kind, std::string data = {}) {
  FeedAction action;
  action.kind = kind;
  action.data = std::move(data);
  return action;
}

}  // namespace

FeedAction text(std::string message, std::size_t fragments) {
  FeedAction action = step(FeedAction::Kind::Text, std::move(message));
  action.fragments = fragments;
  return action;
}
FeedAction binary(std::string message, std::size_t fragments) {
  FeedAction action = step(FeedAction::Kind::Binary, std::move(message));
  action.fragments = fragments;
  return action;
}
FeedAction ping(std::string payload) {
  return step(FeedAction::Kind::Ping, std::move(payload));
}
FeedAction closeFrame(std::uint16_t code, std::string reason) {
  FeedAction action = step(FeedAction::Kind::Close, std::move(reason));
  action.closeCode = code;
  return action;
}
FeedAction drop() {
  return step(FeedAction::Kind::Drop);
}
FeedAction reset() {
  return step(FeedAction::Kind::Reset);
}
FeedAction raw(std::string bytes) {
  return step(FeedAction::Kind::Raw, std::move(bytes));
}
FeedAction pause(std::chrono::milliseconds duration) {
  FeedAction action = step(FeedAction::Kind::Pause);
  action.pause = duration;
  return action;
}

std::string serverFrame(std::uint8_t opcode, std::string_view payload, bool fin) {
  std::string frame;
  frame.push_back(static_cast<char>((fin ? 0x80 : 0x00) | (opcode & 0x0f)));
  std::uint64_t size = payload.size();
  if (size < 126) {
    frame.push_back(static_cast<char>(size));
  } else if (size <= 0xffff) {
    frame.push_back(126);
    for (int shift = 8; shift >= 0; shift -= 8) frame.push_back(static_cast<char>(size >> shift));
  } else {
    frame.push_back(127);
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>(size >> shift));
  }
  frame.append(payload);
  return frame;
}

}  // namespace quotecheck::backend
