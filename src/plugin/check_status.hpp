// A monitoring plugin's four states, whose values are its exit statuses.
#pragma once

#include <string>
#include <string_view>

namespace quotecheck {

enum class CheckStatus { ok = 0, warning = 1, critical = 2, unknown = 3 };

// "OK", "WARNING", "CRITICAL" or "UNKNOWN".
std::string_view statusName(CheckStatus status);
// The same in lower case, as a label value or an option's word.
std::string statusWord(CheckStatus status);

constexpr CheckStatus kAllStatuses[] = {CheckStatus::ok, CheckStatus::warning,
                                        CheckStatus::critical, CheckStatus::unknown};

}  // namespace quotecheck
