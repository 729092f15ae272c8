// Reading UTF-8 text: the one scanner for valid sequences, for text repair,
// status-line cleaning and column counting alike.
#pragma once

#include <cstddef>
#include <string_view>

namespace quotecheck {

// Length of the valid UTF-8 sequence that starts `text`, or 0 when none
// does (also for empty text). Overlong forms, surrogates and values past
// U+10FFFF are not valid.
std::size_t utf8SequenceLength(std::string_view text);

// The code point of a sequence utf8SequenceLength found valid.
char32_t utf8CodePoint(std::string_view sequence);

// The length of the longest start of `text` of at most `most` bytes that
// does not end inside a valid sequence: where to cut text to a size.
std::size_t utf8CutSize(std::string_view text, std::size_t most);

// Number of code points in UTF-8 text (continuation bytes are not counted).
std::size_t codePointCount(std::string_view text);

}  // namespace quotecheck
