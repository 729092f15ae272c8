#pragma once

#include <cstdint>
#include <string>

namespace quotecheck {

// A tick's time as HH:MM:SS in the local time zone.
std::string clockTime(std::int64_t epochSeconds);

}  // namespace quotecheck
