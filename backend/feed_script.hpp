// The steps of a scripted feed connection, played after the upgrade.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quotecheck::backend {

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

}  // namespace quotecheck::backend
