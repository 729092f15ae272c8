// The check's result as Prometheus text exposition, for node_exporter's
// textfile collector.
#pragma once

#include "plugin/check_result.hpp"
#include "run/run_record.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quotecheck {

// What the text needs besides the run's record and its judgement.
struct MetricsContext {
  std::string backend;     // host:port, the label of every sample
  Seconds runDuration{0};  // the whole check, on the steady clock
  std::chrono::system_clock::time_point runEnd;
  // From the file this one replaces: kept when this run did not succeed.
  std::optional<double> previousLastSuccess;
};

std::string prometheusText(const RunRecord& record, const CheckResult& result,
                           const MetricsContext& context);

// The quotecheck_last_success_timestamp_seconds sample of an earlier text
// file with the same labels (backend="host:port"), when the file exists and
// holds one.
std::optional<double> lastSuccessIn(const std::string& path, std::string_view backend);

}  // namespace quotecheck
