#include "json/json_repair.hpp"

#include "base/utf8.hpp"

#include <algorithm>

namespace quotecheck {

namespace {

// Where the first byte that begins no valid sequence stands, or npos.
std::size_t firstInvalid(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = utf8SequenceLength(text.substr(i));
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kReplacementEscape = "\\uFFFD";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a whole escape "\uXXXX".
unsigned escapeValue(std::string_view escape) {
  unsigned value = 0;
  for (char c : escape.substr(2)) value = value * 16 + static_cast<unsigned>(hexDigit(c));
  return value;
}

bool isHigh(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::size_t unfinishedSequence(std::string_view text) {
  for (std::size_t back = std::min<std::size_t>(3, text.size()); back > 0; --back) {
    unsigned lead = static_cast<unsigned char>(text[text.size() - back]);
    std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length > back) return back;
  }
  return 0;
}

namespace {

// Writes out what is held; a whole high-surrogate escape among it is
// unpaired now and goes out as \uFFFD when lone ones are replaced.
void release(LoneSurrogateFilter& f, std::string& out) {
  if (f.highHeld && f.replaceLone) {
    out.append(kReplacementEscape);
    out.append(f.held, 6);
  } else {
    out.append(f.held);
  }
  f.held.clear();
  f.highHeld = false;
}

// A whole escape, not part of a pair already.
void takeEscape(LoneSurrogateFilter& f, std::string_view escape, std::string& out) {
  unsigned unit = escapeValue(escape);
  if (isHigh(unit)) {
    f.held.assign(escape);  // decided by what follows
    f.highHeld = true;
  } else {
    out.append(isLow(unit) && f.replaceLone ? kReplacementEscape : escape);
    f.held.clear();
  }
}

void step(LoneSurrogateFilter& f, char c, std::string& out) {
  if (!f.inString) {
    out.push_back(c);
    if (c == '"') f.inString = true;
    return;
  }
  const std::size_t tail = f.held.size() - (f.highHeld ? 6 : 0);  // of the escape under way
  if (tail == 0) {
    if (c == '\\') {
      f.held.push_back(c);
      return;
    }
    release(f, out);
    out.push_back(c);
    if (c == '"') f.inString = false;
    return;
  }
  if (tail == 1) {
    if (c == 'u') {
      f.held.push_back(c);
      return;
    }
    release(f, out);  // another escape, such as \n or \"
    out.push_back(c);
    return;
  }
  if (hexDigit(c) < 0) {
    // A broken escape: the parser stops at `c`, which goes out with the
    // escape's start so that no piece ends inside it.
    release(f, out);
    out.push_back(c);
    if (c == '"') f.inString = false;
    return;
  }
  f.held.push_back(c);
  if (tail + 1 < 6) return;
  std::string escape = f.held.substr(f.held.size() - 6);
  if (f.highHeld) {
    if (isLow(escapeValue(escape))) {  // a valid pair
      out.append(f.held);
      f.held.clear();
      f.highHeld = false;
      return;
    }
    if (!f.replaceLone) {  // the parser stops at the second escape: all of it goes out
      out.append(f.held);
      f.held.clear();
      f.highHeld = false;
      return;
    }
    out.append(kReplacementEscape);
    f.highHeld = false;
  }
  takeEscape(f, escape, out);
}

}  // namespace

void replaceInvalidUtf8(std::string& text) {
  std::size_t bad = firstInvalid(text);
  if (bad == std::string::npos) return;
  std::string repaired(text, 0, bad);
  std::string_view rest = std::string_view(text).substr(bad);
  while (!rest.empty()) {
    std::size_t length = utf8SequenceLength(rest);
    if (length == 0) {
      repaired.append(kReplacementChar);
      length = 1;
    } else {
      repaired.append(rest.substr(0, length));
    }
    rest.remove_prefix(length);
  }
  text = std::move(repaired);
}

bool mayBeForgiven(const boost::json::error_code& ec, std::string_view textEnd) {
  if (ec == boost::json::error::syntax || ec == boost::json::error::illegal_leading_surrogate ||
      ec == boost::json::error::illegal_trailing_surrogate)
    return true;
  if (ec != boost::json::error::incomplete) return false;
  textEnd = textEnd.substr(textEnd.size() < 3 ? 0 : textEnd.size() - 3);
  return !isAscii(textEnd);
}

void filterLoneSurrogates(LoneSurrogateFilter& filter, std::string_view piece, std::string& out) {
  out.reserve(out.size() + piece.size() + filter.held.size() + filter.cutShort.size());
  out.append(filter.cutShort);
  filter.cutShort.clear();
  std::size_t at = 0;
  while (at < piece.size()) {
    if (filter.held.empty()) {
      // Runs of bytes that neither open, close nor escape anything go out
      // whole: this is the path of nearly every byte of a tick file.
      std::size_t end = at;
      while (end < piece.size() && piece[end] != '"' && piece[end] != '\\') ++end;
      out.append(piece.substr(at, end - at));
      at = end;
      if (at == piece.size()) break;
    }
    step(filter, piece[at++], out);
  }
  std::size_t cut = unfinishedSequence(out);
  filter.cutShort.assign(out, out.size() - cut, cut);
  out.resize(out.size() - cut);
}

void finishLoneSurrogates(LoneSurrogateFilter& filter, std::string& out) {
  out.append(filter.cutShort);
  filter.cutShort.clear();
  release(filter, out);
}

std::string replaceLoneSurrogates(std::string_view text) {
  LoneSurrogateFilter filter;
  std::string out;
  filterLoneSurrogates(filter, text, out);
  finishLoneSurrogates(filter, out);
  return out;
}

}  // namespace quotecheck
