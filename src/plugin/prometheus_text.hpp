// The check's result as Prometheus text exposition, for node_exporter's
// textfile collector.
#pragma once

#include "app/run_record.hpp"
#include "plugin/check_result.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace quotecheck {

// Every sample is labelled backend="<backend>" (host:port).
std::string prometheusText(const RunRecord& record, const CheckResult& result,
                           std::string_view backend, std::chrono::system_clock::time_point runEnd);

}  // namespace quotecheck
