#include "exporter/html_text.hpp"

#include "base/utf8.hpp"
#include "json/json_repair.hpp"

namespace quotecheck {

void appendHtml(std::string& out, std::string_view text) {
  std::string valid(text);
  replaceInvalidUtf8(valid);
  for (char c : valid) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\t':
      case '\n':
        out += c;
        break;
      default:
        // A control character is no text: shown as U+FFFD, as a byte that
        // is not UTF-8 is.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
}

void appendHtmlCut(std::string& out, std::string_view text, std::size_t most) {
  if (text.size() <= most) return appendHtml(out, text);
  appendHtml(out, text.substr(0, utf8CutSize(text, most)));
  out += "\xE2\x80\xA6";  // …
}

std::string htmlEscaped(std::string_view text) {
  std::string out;
  appendHtml(out, text);
  return out;
}

}  // namespace quotecheck
