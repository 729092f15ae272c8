// Text into HTML: escaped, so that text from a backend (an LP, a close
// reason) or an option (a path) is shown, never obeyed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quotecheck {

// Appends `text` with & < > " ' escaped, made valid UTF-8 first; a control
// character other than a tab or a line feed shows as U+FFFD.
void appendHtml(std::string& out, std::string_view text);

// The same for at most `most` bytes of `text`, cut at a character's start,
// then "…" when anything was left out.
void appendHtmlCut(std::string& out, std::string_view text, std::size_t most);

std::string htmlEscaped(std::string_view text);

}  // namespace quotecheck
