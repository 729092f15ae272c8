// Runs a program as a child process and reads its standard error line by line.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quotecheck {

struct ChildResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::vector<std::string> errLines;
  std::string outText;
};

// `onLine` sees each line of standard error as it arrives.
ChildResult runChild(const std::string& program, const std::filesystem::path& workingDirectory,
                     const std::function<void(const std::string&)>& onLine = {});

}  // namespace quotecheck
