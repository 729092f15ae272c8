// Matching JSON object keys to record fields.
//
// A key matches a field exactly or, failing that, ignoring case by Unicode
// simple case folding. Our field keys are lower-case ASCII, and the only
// non-ASCII code points that fold onto ASCII letters are U+017F (long s,
// folds to "s") and U+212A (Kelvin sign, folds to "k"), so a full Unicode
// table is not needed. Keys arrive from the JSON parser with their escapes
// already decoded and their UTF-8 already validated.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace quotecheck {

// True when `key` equals `field` (lower-case ASCII) up to simple case folding.
inline bool keyFoldsTo(std::string_view key, std::string_view field) {
  std::size_t i = 0;
  for (char f : field) {
    if (i >= key.size()) return false;
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (c < 0x80) {
      char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
      if (lower != f) return false;
      i += 1;
    } else if (key.substr(i, 2) == "\xC5\xBF") {  // U+017F LATIN SMALL LETTER LONG S
      if (f != 's') return false;
      i += 2;
    } else if (key.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A KELVIN SIGN
      if (f != 'k') return false;
      i += 3;
    } else {
      return false;
    }
  }
  return i == key.size();
}

// Index of the field that `key` names among `fields`: an exact match first,
// failing that a case-folded one; -1 when none matches. The tick decoder
// tries its exact spellings before it comes here, so for ticks this runs
// only for keys that are not spelled exactly.
template <std::size_t N>
int matchKey(std::string_view key, const std::string_view (&fields)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (key == fields[i]) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (keyFoldsTo(key, fields[i])) return static_cast<int>(i);
  }
  return -1;
}

// Collects a key that the parser may hand over in pieces. Keys longer than
// the buffer cannot name any of our fields (the longest spelling that can is
// "timestamp" with a two-byte long s), so they are only marked as too long;
// this keeps hostile keys from costing memory.
struct KeyBuffer {
  static constexpr std::size_t capacity = 32;
  char data[capacity];
  std::size_t size = 0;
  bool tooLong = false;

  void clear() {
    size = 0;
    tooLong = false;
  }
  void append(std::string_view part) {
    if (tooLong || part.size() > capacity - size) {
      tooLong = true;
      return;
    }
    std::memcpy(data + size, part.data(), part.size());
    size += part.size();
  }
  // The whole key, or an empty view when it was too long to matter.
  std::string_view view() const {
    return tooLong ? std::string_view() : std::string_view(data, size);
  }
};

}  // namespace quotecheck
