#include "base/utf8.hpp"

namespace quotecheck {

std::size_t utf8SequenceLength(std::string_view text) {
  auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  auto follows = [&](std::size_t i, unsigned low, unsigned high) {
    unsigned b = byte(i);
    return b >= low && b <= high;
  };
  if (text.empty()) return 0;
  unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // E0 needs A0 and above (no overlong form), ED at most 9F (no surrogate).
    unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return follows(1, low, high) && follows(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // F0 needs 90 and above (no overlong form), F4 at most 8F (U+10FFFF).
    unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return follows(1, low, high) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

char32_t utf8CodePoint(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  const std::size_t length = sequence.size();
  char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i)
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return codePoint;
}

// Every byte but a continuation byte (10xxxxxx) starts a code point.
std::size_t codePointCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::size_t utf8CutSize(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text.size();
  std::size_t size = 0;
  while (size < text.size()) {
    std::size_t length = utf8SequenceLength(text.substr(size));
    if (length == 0) length = 1;  // a stray byte stands alone
    if (size + length > most) break;
    size += length;
  }
  return size;
}

}  // namespace quotecheck
