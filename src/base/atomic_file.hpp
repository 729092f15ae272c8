// Replacing a file so that readers see the old content or the new, never a
// part: a temp file in the same directory, then a rename.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quotecheck {

// Writes `parts` one after the other as the file's new content. Returns the
// error in words, or an empty text. The temp file's name starts with "." and
// holds ".tmp." (isAtomicTempFile), and does not end in the target's
// extension, so a reader that looks for "*.prom" or "*.json" never picks it up.
std::string replaceFileAtomically(const std::string& path,
                                  std::initializer_list<std::string_view> parts);

// Whether a file name is one of those temp files, left by a crash.
bool isAtomicTempFile(std::string_view fileName);

}  // namespace quotecheck
