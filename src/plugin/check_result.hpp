// A run's record judged the way monitoring systems expect: a status, a
// one-line summary and performance data.
#pragma once

#include "plugin/check_market.hpp"
#include "plugin/check_options.hpp"
#include "plugin/check_status.hpp"
#include "run/run_record.hpp"
#include "tickfiles/tick_root.hpp"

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

// While the market says quotes are not expected (closed, or within the grace
// after the open), neither the tick count, nor the latest tick's age, nor
// what the quote judge found counts; everything else does. `tickRoot`: how
// the way from --tick-root to its tick directory looked at the check's end.
CheckResult judgeRun(const RunRecord& record, const CheckOptions& options,
                     const MarketAtCheck& market = {},
                     const std::optional<TickRootLook>& tickRoot = std::nullopt);

// What the tick file told, for the line: why the way from --tick-root to
// the tick directory is closed, whether or not the file was read; else what
// reading the file found; nothing when it was not read.
std::optional<std::string> tickFileText(const RunRecord& record, const CheckOptions& options,
                                        const std::optional<TickRootLook>& root);

// A part of the run as the line names it: "health check", "window"...
std::string_view runStageName(RunStage stage);

// Raises the status to `status` when that is worse; CRITICAL is the worst.
void worsen(CheckResult& result, CheckStatus status);

// "QUOTECHECK <STATUS> - <summary>[ | <perfdata>]", with a line feed.
std::string statusLine(const CheckResult& result);

}  // namespace quotecheck
