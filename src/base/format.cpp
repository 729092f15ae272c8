#include "base/format.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quotecheck {

namespace {

// "00" to "99", for writing two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of `integer` so that they end at `end`, two at a time;
// returns where they begin.
char* digitsEndingAt(char* end, std::uint64_t integer) {
  char* p = end;
  for (; integer >= 100; integer /= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (integer % 100), 2);
  }
  if (integer >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * integer, 2);
  } else {
    *--p = static_cast<char>('0' + integer);
  }
  return p;
}

}  // namespace

// The value scaled by 10^precision and rounded to an integer. The scaled
// product carries a rounding error far below the margin checked here, so only
// values within that margin of a half step are left to the exact (slower)
// conversion.
char* quickFixed(char* out, double value, int precision, std::size_t width) {
  static constexpr double scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  double magnitude = std::fabs(value);
  if (precision < 0 || precision > 6 || !(magnitude < 1e12)) return nullptr;
  double scaled = magnitude * scales[precision];  // below 1e18, so it fits
  auto whole = static_cast<std::uint64_t>(scaled);
  double fraction = scaled - static_cast<double>(whole);
  if (std::fabs(fraction - 0.5) <= scaled * 1e-14 + 1e-12) return nullptr;
  std::uint64_t rounded = whole + (fraction > 0.5 ? 1 : 0);

  // From the right into a scratch buffer, two digits at a time: the
  // fraction, the point, the integer part, the sign (as in C, -0.004 shows
  // as -0.00). At most 12 + 1 + 6 + 1 characters.
  char text[32];
  char* end = text + sizeof text;
  char* p = end;
  int left = precision;
  for (; left >= 2; left -= 2, rounded /= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (rounded % 100), 2);
  }
  if (left == 1) {
    *--p = static_cast<char>('0' + rounded % 10);
    rounded /= 10;
  }
  if (precision > 0) *--p = '.';
  p = digitsEndingAt(p, rounded);
  if (std::signbit(value)) *--p = '-';
  auto length = static_cast<std::size_t>(end - p);
  if (width > length) {
    std::memset(out, ' ', width - length);
    out += width - length;
  }
  std::memcpy(out, p, length);
  return out + length;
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
