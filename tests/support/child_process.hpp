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
// The same with arguments: argv[0] is the program.
ChildResult runChild(const std::vector<std::string>& argv,
                     const std::filesystem::path& workingDirectory,
                     const std::function<void(const std::string&)>& onLine = {});

// A program left running beside the test, its standard output and error
// going to one pipe.
struct BackgroundChild {
  int pid = -1;
  int out = -1;
};

BackgroundChild startChild(const std::vector<std::string>& argv);
// The next line of its output, or empty at its end.
std::string readLine(BackgroundChild& child);
// Ends it with SIGTERM; returns its exit status (-1 when it did not exit normally).
int stopChild(BackgroundChild& child);

}  // namespace quotecheck
