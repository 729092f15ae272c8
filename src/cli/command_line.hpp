// The command line as the programs take it: -x VALUE, -xVALUE, --name VALUE
// and --name=VALUE, and the values every program checks the same way.
#pragma once

#include <charconv>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quotecheck {

struct OptionSpec {
  char shortName;  // 0: long only
  std::string_view longName;
  bool takesValue;
};

// Calls `apply` with each option and its value (empty for a flag) in order;
// returns the first error, its own or one `apply` returned, or empty. Its own
// errors name the option, never a value: a value given to the wrong option
// may be a password, and error texts are stored and mailed.
std::string walkOptions(
    int argc, const char* const* argv, std::span<const OptionSpec> options,
    const std::function<std::string(const OptionSpec&, std::string_view value)>& apply);

// A host name, an IPv4 address or an IPv6 literal (bare or in brackets): it
// goes into URLs, so nothing else passes. The host is kept without brackets.
std::optional<std::string> hostOf(std::string_view text);

// The whole text as a number of type T, or nothing.
template <class T>
std::optional<T> wholeNumber(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace quotecheck
