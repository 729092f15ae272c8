// printf-style formatting for the console log, type-safe: arguments are
// converted to FormatArg values instead of travelling through C varargs.
//
// Verbs: %v (a value in its plain form), %s, %d, %f, %% and the flags used by
// the report: "-" (left-align), a width and a precision. Widths count Unicode
// code points, not bytes, so "Zörv" padded to 10 takes 10 columns.
#pragma once

#include <boost/system/error_code.hpp>

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quotecheck {

using FormatArg = std::variant<std::int64_t, double, std::string_view, std::string>;

template <std::integral T>
FormatArg toFormatArg(T value) {
  return static_cast<std::int64_t>(value);
}
inline FormatArg toFormatArg(double value) {
  return value;
}
inline FormatArg toFormatArg(std::string_view text) {
  return text;
}
inline FormatArg toFormatArg(const std::string& text) {
  return std::string_view(text);
}
inline FormatArg toFormatArg(const char* text) {
  return std::string_view(text);
}
inline FormatArg toFormatArg(const boost::system::error_code& ec) {
  return ec.message();
}

// Appends the formatted text to `out`.
void formatInto(std::string& out, std::string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string formatText(std::string_view format, const Args&... args) {
  const FormatArg converted[] = {toFormatArg(args)..., FormatArg(std::int64_t{0})};
  std::string out;
  formatInto(out, format, std::span(converted, sizeof...(Args)));
  return out;
}

// Writes `value` as printf's "%*.*f" would with this width and precision,
// the quick way, for the prices on every tick line: `out` needs room for the
// width and 24 bytes more. Returns the end of the text, or null (having
// written nothing) when the quick way cannot be sure of the rounding: a value
// within a hair of a half step, 1e12 or more, not finite, or a precision
// above 6. The general formatter then does it exactly.
char* quickFixed(char* out, double value, int precision, std::size_t width);

}  // namespace quotecheck
