// The status page's chart of the last hour, drawn here as inline SVG: no
// script, no library, nothing fetched. Ticks per minute above; below, the
// oldest the latest quote grew in each minute, on a logarithmic scale with
// the silence line marked.
#pragma once

#include "exporter/tick_history.hpp"

#include <chrono>
#include <string>

namespace quotecheck {

void appendMinuteChart(std::string& out, const MinuteRows& minutes,
                       std::chrono::milliseconds minuteLength,
                       std::chrono::milliseconds silenceAfter);

}  // namespace quotecheck
