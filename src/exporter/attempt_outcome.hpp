// How one pass through health, login and feed ended.
#pragma once

#include "exporter/end_reasons.hpp"

#include <array>
#include <string_view>

namespace quotecheck {

enum class AttemptOutcome { healthFailed, loginFailed, refused, opened };
inline constexpr std::array<std::string_view, 4> kAttemptOutcomeNames = {
    "health_failed", "login_failed", "refused", "opened"};
static_assert(endReasonRow(kAttemptOutcomeNames[0]) && endReasonRow(kAttemptOutcomeNames[1]) &&
              endReasonRow(kAttemptOutcomeNames[2]));

}  // namespace quotecheck
