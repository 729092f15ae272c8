// check_quotecheck's long output (-v): one plain line for each stage the run
// went through (what was asked, what came back, how long it took), then the
// window's figures, the quote judge's findings and the tick file. Only what
// the record holds; no console decoration.
#pragma once

#include "plugin/check_market.hpp"
#include "plugin/check_options.hpp"
#include "run/run_record.hpp"
#include "tickfiles/tick_root.hpp"

#include <optional>
#include <string>

namespace quotecheck {

// Lines ended by line feeds; backend text in them is not yet made printable
// (longOutput does that).
std::string verboseText(const RunRecord& record, const CheckOptions& options,
                        const MarketAtCheck& market, const std::optional<TickRootLook>& tickRoot);

}  // namespace quotecheck
