#include "plugin/output_text.hpp"

#include "base/utf8.hpp"

#include <cstdio>

namespace quotecheck {

std::string printableText(std::string_view text, std::size_t maxCodePoints) {
  std::string out;
  std::size_t count = 0;
  while (!text.empty()) {
    if (count == maxCodePoints) {
      out += "...";
      break;
    }
    std::size_t length = utf8SequenceLength(text);
    const char32_t c = length == 0 ? 0 : utf8CodePoint(text.substr(0, length));
    if (length == 0) {
      out.push_back('?');
      length = 1;
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
      out.push_back('?');
    } else if (c == '|') {
      out.push_back('/');
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
    ++count;
  }
  return out;
}

std::string longOutput(std::string_view lines) {
  std::string out;
  while (!lines.empty()) {
    const auto end = lines.find('\n');
    out += printableText(lines.substr(0, end), 1000) + "\n";
    if (end == std::string_view::npos) break;
    lines.remove_prefix(end + 1);
  }
  return out;
}

std::string decimalText(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  if (out == "-0") out = "0";
  return out;
}

}  // namespace quotecheck
