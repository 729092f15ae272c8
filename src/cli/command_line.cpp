#include "cli/command_line.hpp"

#include <arpa/inet.h>

#include <cctype>

namespace quotecheck {

namespace {

// The option an argument names, without any value joined to it: the text
// before '=' of a long option, the first letter of a short one.
std::string_view optionName(std::string_view arg) {
  if (arg.starts_with("--")) return arg.substr(0, arg.find('='));
  return arg.substr(0, 2);
}

// A word that is no option at all is not echoed: it may be a value that
// was meant for an option.
std::string unknownArgument(std::string_view arg, int position) {
  if (arg.size() >= 2 && arg[0] == '-')
    return "unknown option '" + std::string(optionName(arg)) + "'";
  return "unexpected argument " + std::to_string(position) + ": not an option";
}

}  // namespace

std::string walkOptions(
    int argc, const char* const* argv, std::span<const OptionSpec> options,
    const std::function<std::string(const OptionSpec&, std::string_view value)>& apply) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    const OptionSpec* spec = nullptr;
    std::optional<std::string_view> inlineValue;
    if (arg.size() > 2 && arg.starts_with("--")) {
      std::string_view name = arg.substr(2);
      if (auto eq = name.find('='); eq != std::string_view::npos) {
        inlineValue = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
      for (const auto& option : options)
        if (option.longName == name) spec = &option;
    } else if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
      for (const auto& option : options)
        if (option.shortName == arg[1]) spec = &option;
      if (arg.size() > 2) inlineValue = arg.substr(2);
    }
    if (!spec) return unknownArgument(arg, i);
    std::string_view value;
    if (spec->takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return std::string(optionName(arg)) + " needs a value";
      }
    } else if (inlineValue) {
      return "option '" + std::string(optionName(arg)) + "' takes no value";
    }
    if (std::string error = apply(*spec, value); !error.empty()) return error;
  }
  return {};
}

std::optional<std::string> hostOf(std::string_view text) {
  const bool bracketed = text.size() > 2 && text.front() == '[' && text.back() == ']';
  if (bracketed) text = text.substr(1, text.size() - 2);
  if (bracketed || text.find(':') != std::string_view::npos) {
    in6_addr address{};
    const std::string literal(text);
    if (::inet_pton(AF_INET6, literal.c_str(), &address) != 1) return std::nullopt;
    return literal;
  }
  if (text.empty() || text.size() > 253 || text.front() == '-' || text.front() == '.')
    return std::nullopt;
  for (char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return std::nullopt;
  return std::string(text);
}

}  // namespace quotecheck
