#include "console/format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quotecheck {

std::size_t codePointCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The value scaled by 10^precision and rounded to an integer. The scaled
// product carries a rounding error far below the margin checked here, so only
// values within that margin of a half step are left to the exact (slower)
// conversion.
char* quickFixed(char* out, double value, int precision, std::size_t width) {
  static constexpr double scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (precision < 0 || precision > 6 || !(std::fabs(value) < 1e12)) return nullptr;
  double scaled = std::fabs(value) * scales[precision];
  double whole = std::floor(scaled);
  double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) <= scaled * 1e-14 + 1e-12) return nullptr;
  auto rounded = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);

  // Digits in all, without a division: the integer part has the rest, and at
  // least one.
  int digits = 1;
  for (std::uint64_t limit = 10; digits < 19 && rounded >= limit; limit *= 10) ++digits;
  bool negative = std::signbit(value);  // as in C: -0.004 shows as -0.00
  std::size_t length = static_cast<std::size_t>(negative + std::max(digits - precision, 1) +
                                                (precision > 0 ? 1 + precision : 0));
  for (; width > length; --width) *out++ = ' ';
  // Digits from the right: the fraction, the point, then the integer part.
  char* end = out + length;
  char* p = end;
  for (int i = 0; i < precision; ++i, rounded /= 10) *--p = static_cast<char>('0' + rounded % 10);
  if (precision > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + rounded % 10);
    rounded /= 10;
  } while (rounded > 0);
  if (negative) *--p = '-';
  return end;
}

namespace {

struct Spec {
  bool leftAlign = false;
  std::size_t width = 0;
  int precision = -1;
};

// Numbers are ASCII, so only texts need their code points counted.
void appendPadded(std::string& out, std::string_view text, const Spec& spec, bool ascii) {
  if (spec.width == 0) {
    out.append(text);
    return;
  }
  std::size_t columns = ascii ? text.size() : codePointCount(text);
  std::size_t pad = spec.width > columns ? spec.width - columns : 0;
  if (!spec.leftAlign) out.append(pad, ' ');
  out.append(text);
  if (spec.leftAlign) out.append(pad, ' ');
}

std::string_view integerText(std::int64_t value, char* buffer, std::size_t size) {
  auto result = std::to_chars(buffer, buffer + size, value);
  return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

// %f always has a precision (6 by default, as in C); %v uses the shortest
// text that reads back to the same number.
std::string_view realText(double value, int precision, char* buffer, std::size_t size) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (char* end = quickFixed(buffer, value, precision, 0))
    return {buffer, static_cast<std::size_t>(end - buffer)};
  auto result = precision < 0 ? std::to_chars(buffer, buffer + size, value)
                              : std::to_chars(buffer, buffer + size, value,
                                              std::chars_format::fixed, precision);
  if (result.ec != std::errc{}) return "?";
  return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

void appendArg(std::string& out, char verb, const Spec& spec, const FormatArg& arg) {
  char buffer[400];  // enough for any double in fixed notation with a small precision
  std::string_view text;
  if (auto* integer = std::get_if<std::int64_t>(&arg)) {
    text = verb == 'f' ? realText(static_cast<double>(*integer),
                                  spec.precision < 0 ? 6 : spec.precision, buffer, sizeof buffer)
                       : integerText(*integer, buffer, sizeof buffer);
  } else if (auto* real = std::get_if<double>(&arg)) {
    int precision = verb == 'f' ? (spec.precision < 0 ? 6 : spec.precision) : -1;
    text = realText(*real, precision > 300 ? 300 : precision, buffer, sizeof buffer);
  } else if (auto* view = std::get_if<std::string_view>(&arg)) {
    return appendPadded(out, *view, spec, false);
  } else {
    return appendPadded(out, std::get<std::string>(arg), spec, false);
  }
  appendPadded(out, text, spec, true);
}

}  // namespace

void formatInto(std::string& out, std::string_view format, std::span<const FormatArg> args) {
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    i = percent + 1;
    Spec spec;
    while (i < format.size() && format[i] == '-') {
      spec.leftAlign = true;
      ++i;
    }
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
      spec.width = spec.width * 10 + static_cast<std::size_t>(format[i++] - '0');
    if (i < format.size() && format[i] == '.') {
      spec.precision = 0;
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9')
        spec.precision = spec.precision * 10 + (format[i++] - '0');
    }
    if (i >= format.size()) {
      out.append("%!(NOVERB)");
      break;
    }
    char verb = format[i++];
    if (verb == '%') {
      out.push_back('%');
    } else if (next >= args.size()) {
      out.append("%!").push_back(verb);
      out.append("(MISSING)");
    } else {
      appendArg(out, verb, spec, args[next++]);
    }
  }
}

}  // namespace quotecheck
