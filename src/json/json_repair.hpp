// What the backends' own JSON decoders forgive and Boost.JSON does not: bytes
// that are not UTF-8 inside strings, and unpaired UTF-16 surrogate escapes.
// Both read as U+FFFD, as those decoders read them.
#pragma once

#include <boost/json/error.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace quotecheck {

// Replaces each byte of `text` that does not begin a valid UTF-8 sequence
// (a stray continuation byte, a byte of an overlong form or of a surrogate
// encoded in UTF-8, a sequence cut short, 0xF5 and above) with U+FFFD. Valid
// text is left as it is, and costs one scan.
void replaceInvalidUtf8(std::string& text);

// True for the errors Boost.JSON's strict parser reports at bytes that are
// not UTF-8 and at unpaired surrogate escapes: only then is decoding again,
// forgiving both, worth trying. `textEnd` is the end of the text (its last
// three bytes are enough): a lead byte there makes the strict parser wait
// for the rest of its sequence, so it reports the text as cut off.
bool mayBeForgiven(const boost::json::error_code& ec, std::string_view textEnd);

// How many bytes at the end of `text` are the start of a UTF-8 sequence that
// goes on past it: from the earliest of the last three bytes whose lead byte
// announces more bytes than follow it. Boost.JSON judges a sequence by its
// lead byte alone, so whatever follows counts. Cutting them off leaves text
// that ends at a code point.
std::size_t unfinishedSequence(std::string_view text);

// Rewrites each unpaired surrogate escape (\uD800 to \uDFFF, in any case of
// hex digits) inside a JSON string to \uFFFD, which has the same length, so
// offsets stay right. A text read in pieces goes through one filter: it keeps
// back at most the 12 bytes of an escape pair it cannot decide on yet.
//
// Keeping back is what every text fed to a parser in pieces needs, strict or
// not: Boost.JSON 1.81 overruns its own 4 KiB string buffer when it resumes
// a string inside an escape, or inside a UTF-8 sequence, at the start of the
// next piece (fixed in 1.82). So no piece the filter writes out ends inside an
// escape, between the two halves of a surrogate pair, or inside a UTF-8
// sequence; those bytes go out with the next piece or at the end of the text.
// With `replaceLone` false the filter changes no byte and only holds back.
struct LoneSurrogateFilter {
  bool replaceLone = true;
  bool inString = false;
  std::string held;       // an escape (or its start) not yet written out
  bool highHeld = false;  // `held` starts with a whole high-surrogate escape
  std::string cutShort;   // the start of a UTF-8 sequence the piece ended in
};

void filterLoneSurrogates(LoneSurrogateFilter& filter, std::string_view piece, std::string& out);
// Writes out what is still held at the end of the text.
void finishLoneSurrogates(LoneSurrogateFilter& filter, std::string& out);

// The whole text through a fresh filter.
std::string replaceLoneSurrogates(std::string_view text);

}  // namespace quotecheck
