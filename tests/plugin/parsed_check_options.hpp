// check_quotecheck's options as its command line would give them, for the
// plugin's tests: the arguments after the program's name.
#pragma once

#include "plugin/check_options.hpp"

#include <string>
#include <vector>

namespace quotecheck {

inline OptionsParse parseCheckArguments(std::vector<std::string> args) {
  args.insert(args.begin(), "check_quotecheck");
  std::vector<const char*> argv;
  for (auto& arg : args) argv.push_back(arg.c_str());
  return parseCheckOptions(static_cast<int>(argv.size()), argv.data());
}

}  // namespace quotecheck
