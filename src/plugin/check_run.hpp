// The run configuration check_quotecheck derives from its options: quotecheck's
// own values, pointed at the chosen backend, for the chosen window, and never
// ending the process itself.
#pragma once

#include "app/run_config.hpp"
#include "plugin/check_options.hpp"

namespace quotecheck {

RunConfig checkRunConfig(const CheckOptions& options, LoginSettings login);

}  // namespace quotecheck
