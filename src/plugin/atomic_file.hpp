// Replacing a file so that readers see the old content or the new, never a
// part: a temp file in the same directory, then a rename.
#pragma once

#include <string>
#include <string_view>

namespace quotecheck {

// Returns the error in words, or an empty text. The temp file's name starts
// with "." and does not end in the target's extension, so a collector that
// reads "*.prom" never picks it up.
std::string replaceFileAtomically(const std::string& path, std::string_view content);

}  // namespace quotecheck
