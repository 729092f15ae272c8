// Backend-provided text made fit for a status line: no control characters,
// no invalid UTF-8, no "|" (which starts the performance data), bounded length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quotecheck {

std::string printableText(std::string_view text, std::size_t maxCodePoints = 200);

// Lines for the long output after the status line: each made printable as
// above (a "|" in a tick line would start performance data), each ended by a
// line feed.
std::string longOutput(std::string_view lines);

// A number for performance data and metrics: the shortest text that reads
// back as the same value, at most `decimals` places after the point.
std::string decimalText(double value, int decimals = 3);

}  // namespace quotecheck
