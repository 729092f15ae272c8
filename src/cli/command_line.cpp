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

ArgumentError fault(ArgumentFault kind, std::string_view option, int position) {
  return {kind, std::string(option), position, {}};
}

// A word that is no option at all is not echoed: it may be a value that
// was meant for an option.
ArgumentError unknownArgument(std::string_view arg, int position) {
  if (arg.size() >= 2 && arg[0] == '-')
    return fault(ArgumentFault::unknownOption, optionName(arg), position);
  return fault(ArgumentFault::notAnOption, {}, position);
}

}  // namespace

ArgumentError walkOptions(std::span<const std::string_view> words,
                          std::span<const OptionSpec> options, ValueSyntax syntax,
                          const ApplyOption& apply) {
  const bool joined = syntax == ValueSyntax::joinedOrNext;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view arg = words[i];
    const int position = static_cast<int>(i) + 1;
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
    } else if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' && (joined || arg.size() == 2)) {
      for (const auto& option : options)
        if (option.shortName != 0 && option.shortName == arg[1]) spec = &option;
      if (arg.size() > 2) inlineValue = arg.substr(2);
    } else if (!joined && arg.size() > 2 && arg[0] == '-') {
      return fault(ArgumentFault::unknownOption, arg, position);
    }
    if (!spec) return unknownArgument(arg, position);
    std::string_view value;
    if (inlineValue && !spec->takesValue && !spec->valueOptional)
      return fault(ArgumentFault::unwantedValue, optionName(arg), position);
    if (inlineValue && !joined) return fault(ArgumentFault::joinedValue, optionName(arg), position);
    if (spec->valueOptional) {
      value = inlineValue.value_or(std::string_view());
    } else if (spec->takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < words.size()) {
        value = words[++i];
      } else {
        return fault(ArgumentFault::missingValue, optionName(arg), position);
      }
    }
    if (std::string problem = apply(*spec, value); !problem.empty())
      return {ArgumentFault::badValue, "--" + std::string(spec->longName), position,
              std::move(problem)};
  }
  return {};
}

std::string describeArgumentError(const ArgumentError& error) {
  switch (error.fault) {
    case ArgumentFault::none:
      return {};
    case ArgumentFault::unknownOption:
      return "unknown option '" + error.option + "'";
    case ArgumentFault::notAnOption:
      return "unexpected argument " + std::to_string(error.position) + ": not an option";
    case ArgumentFault::missingValue:
      return error.option + " needs a value";
    case ArgumentFault::unwantedValue:
      return "option '" + error.option + "' takes no value";
    case ArgumentFault::joinedValue:
      return error.option + " takes its value as the next argument";
    case ArgumentFault::badValue:
      return error.option + error.problem;
  }
  return {};
}

std::string takeHost(std::string& host, std::string_view value) {
  auto given = hostOf(value);
  if (!given) return " needs a host name, an IPv4 address or an IPv6 literal";
  host = std::move(*given);
  return {};
}

std::string takePath(std::string& path, std::string_view value, std::string_view what) {
  if (value.empty()) return " needs a " + std::string(what);
  path = value;
  return {};
}

std::string takePort(unsigned short& port, std::string_view value) {
  auto given = wholeNumberIn<unsigned short>(value, 1, 65535);
  if (!given) return " needs a port number from 1 to 65535";
  port = *given;
  return {};
}

std::string needsSecondsWithin(SecondsLimits limits) {
  return " needs whole seconds from " + std::to_string(limits.least) + " to " +
         std::to_string(limits.most);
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
