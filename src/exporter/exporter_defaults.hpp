// quotecheck_exporter's own defaults, each written once: its options, its
// configuration and its parts take them from here.
#pragma once

#include <chrono>
#include <string_view>

namespace quotecheck {

// Loopback only unless asked: the metrics name the backend's state.
inline constexpr std::string_view kExporterListenHost = "127.0.0.1";
// Next to the backend's 7999, and outside 9100-9999, the range Prometheus's
// list of default exporter ports hands out (and has used up).
inline constexpr unsigned short kExporterPort = 7990;
// How often the tick file is read.
inline constexpr std::chrono::seconds kTickFileInterval{30};

}  // namespace quotecheck
