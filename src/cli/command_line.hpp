// The command line as the programs take it: the walk over a table of
// options, what can be wrong with it (as a value), and the values every
// program checks the same way: numbers and hosts.
#pragma once

#include <charconv>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quotecheck {

struct OptionSpec {
  char shortName;  // 0: long only
  std::string_view longName;
  bool takesValue;
  // With takesValue false: a flag that may still be given a value joined to
  // it (--name=VALUE); alone it gets an empty value, never the next word.
  bool valueOptional = false;
};

// How an option's value may be written: -x VALUE and --name VALUE always;
// joinedOrNext also takes -xVALUE and --name=VALUE.
enum class ValueSyntax { joinedOrNext, nextOnly };

enum class ArgumentFault {
  none,
  unknownOption,
  notAnOption,    // a word that is no option: it may be a value meant for one
  missingValue,   // the option was the last word
  unwantedValue,  // a flag given =VALUE
  joinedValue,    // =VALUE where the value must be the next word
  badValue,       // the option's own check refused its value
};

// What was wrong, never holding a value: a value given to the wrong option
// may be a password, and error texts are stored and mailed.
struct ArgumentError {
  ArgumentFault fault = ArgumentFault::none;
  std::string option;   // as written, without its value; "--" and the long name for badValue
  int position = 0;     // of the word, counting the program's name as 0
  std::string problem;  // badValue: what follows the option's name, " needs ..." or ": ..."
};

// Takes one option's value (empty for a flag); returns what follows the
// option's name in the error, or empty when the value is sound.
using ApplyOption = std::function<std::string(const OptionSpec&, std::string_view value)>;

// Calls `apply` with each option and its value, in order, until the first
// fault. `words` are the arguments after the program's name.
ArgumentError walkOptions(std::span<const std::string_view> words,
                          std::span<const OptionSpec> options, ValueSyntax syntax,
                          const ApplyOption& apply);

// The fault in the words check_quotecheck and quotecheck_exporter print.
std::string describeArgumentError(const ArgumentError& error);

// What a program's command line gave: its options, what to do (the Action's
// first value is the program's own work) and, with a usage error, what was
// wrong.
template <class Options, class Action>
struct CommandLineParse {
  Options options;
  Action action{};
  std::string error;
};

// One row of a program's option table: the option, and what its value does
// to the parse (see ApplyOption for what it returns).
template <class Parse>
struct Option {
  OptionSpec spec;
  std::string (*apply)(Parse& parse, std::string_view value);
};

// A row's apply for a flag that only sets the parse's action (help, version).
template <class Parse, auto action>
std::string setsAction(Parse& parse, std::string_view) {
  parse.action = action;
  return {};
}

// Reads argv through `table` into a Parse that has `action` and `error`;
// on a fault, action is `usageError` and error says what was wrong.
template <class Parse>
Parse parseCommandLine(int argc, const char* const* argv, std::span<const Option<Parse>> table,
                       decltype(Parse::action) usageError) {
  std::vector<OptionSpec> specs;
  for (const Option<Parse>& row : table) specs.push_back(row.spec);
  const std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  Parse parse;
  ArgumentError error = walkOptions(
      words, specs, ValueSyntax::joinedOrNext, [&](const OptionSpec& spec, std::string_view value) {
        return table[static_cast<std::size_t>(&spec - specs.data())].apply(parse, value);
      });
  if (error.fault != ArgumentFault::none) {
    parse.action = usageError;
    parse.error = describeArgumentError(error);
  }
  return parse;
}

// The whole text as a number of type T (an integer, or a floating-point
// number when T is one), or nothing.
template <class T>
std::optional<T> wholeNumber(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The same, from `least` to `most`.
template <class T>
std::optional<T> wholeNumberIn(std::string_view text, T least, T most) {
  std::optional<T> value = wholeNumber<T>(text);
  if (!value || !(*value >= least && *value <= most)) return std::nullopt;
  return value;
}

// The whole seconds an option takes, from `least` to `most`.
struct SecondsLimits {
  int least = 0;
  int most = 0;
};

inline std::optional<int> wholeSecondsWithin(std::string_view text, SecondsLimits limits) {
  return wholeNumberIn(text, limits.least, limits.most);
}

// What follows the option's name when its value is not within `limits`:
// " needs whole seconds from LEAST to MOST".
std::string needsSecondsWithin(SecondsLimits limits);

// A host name, an IPv4 address or an IPv6 literal (bare or in brackets): it
// goes into URLs, so nothing else passes. The host is kept without brackets.
std::optional<std::string> hostOf(std::string_view text);

// The options check_quotecheck and quotecheck_exporter share, as an
// ApplyOption's answer: -H's host and -p's port.
std::string takeHost(std::string& host, std::string_view value);
std::string takePort(unsigned short& port, std::string_view value);
// A path that must not be empty; `what` names it in the error ("directory").
std::string takePath(std::string& path, std::string_view value, std::string_view what);

}  // namespace quotecheck
