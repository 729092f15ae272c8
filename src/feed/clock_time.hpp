#pragma once

#include <cstdint>
#include <string>

namespace quotecheck {

// A tick's time as HH:MM:SS (24-hour clock) in the local time zone, as TZ
// sets it. Any value is safe: a moment the local-time conversion cannot
// represent (a year beyond the C library's range) shows as "--:--:--".
std::string clockTime(std::int64_t epochSeconds);

}  // namespace quotecheck
