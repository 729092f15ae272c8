// What a check found, as its judgement gathers it: the causes that make the
// status worse than OK, each with its status and words, and what else was
// seen.
#pragma once

#include "plugin/check_status.hpp"

#include <string>
#include <vector>

namespace quotecheck {

struct Cause {
  CheckStatus status;
  std::string text;  // naming the limit it crossed
};

// An OK line is only the context.
struct Findings {
  std::vector<Cause> causes;
  std::vector<std::string> context;
};

}  // namespace quotecheck
