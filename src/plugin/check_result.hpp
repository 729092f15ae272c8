// A run's record judged the way monitoring systems expect: a status, a
// one-line summary and performance data.
#pragma once

#include "plugin/check_options.hpp"
#include "plugin/check_status.hpp"
#include "run/run_record.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quotecheck {

struct CheckResult {
  CheckStatus status = CheckStatus::unknown;
  std::string summary;   // printable, one line, no "|"
  std::string perfdata;  // label=value[UOM];[warn];[crit];[min];[max] ...
  // Seconds, when a tick came; negative when the tick is dated after the
  // local clock.
  std::optional<double> latestTickAge;
};

CheckResult judgeRun(const RunRecord& record, const CheckOptions& options);

// Raises the status to `status` when that is worse; CRITICAL is the worst.
void worsen(CheckResult& result, CheckStatus status);

// "QUOTECHECK <STATUS> - <summary>[ | <perfdata>]", with a line feed.
std::string statusLine(const CheckResult& result);

}  // namespace quotecheck
