// How one pass through health, login and feed ended.
#pragma once

#include <array>
#include <string_view>

namespace quotecheck {

enum class AttemptOutcome { healthFailed, loginFailed, refused, opened };
inline constexpr std::array<std::string_view, 4> kAttemptOutcomeNames = {
    "health_failed", "login_failed", "refused", "opened"};

}  // namespace quotecheck
