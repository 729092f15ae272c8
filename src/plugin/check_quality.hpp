// The quote judge's findings over the check's window, judged against the
// check's thresholds: their causes, what else they showed, and their
// performance data.
#pragma once

#include "plugin/check_findings.hpp"
#include "plugin/check_options.hpp"
#include "run/window_quality.hpp"

#include <string>

namespace quotecheck {

// While quotes are not expected nothing the judge found is a cause: it is
// only told.
void judgeQuality(const WindowQuality& quality, const CheckOptions& options, bool quotesExpected,
                  Findings& findings);

// " price_unchanged=12.5s;;@40:;0; spread_ratio=1.02;@50:;;0; blowouts=0;;;0; ...",
// empty for a window without a tick.
std::string qualityPerfdata(const WindowQuality& quality, const CheckOptions& options);

}  // namespace quotecheck
