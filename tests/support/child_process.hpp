// Runs a program as a child process and reads its output line by line. Every
// wait here has a wide bound: a child that hangs, or never prints what a test
// waits for, fails the test with what was awaited, never hangs it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quotecheck {

using namespace std::chrono_literals;

// Wide bounds, far beyond what a loaded machine needs.
inline constexpr std::chrono::milliseconds kChildRunLimit = 120s;    // a program run to its end
inline constexpr std::chrono::milliseconds kChildOutputLimit = 60s;  // a line awaited
inline constexpr std::chrono::milliseconds kChildExitLimit = 30s;    // an exit after a signal
// No bound: for a drain that reads a daemon's log until the daemon's end,
// which its stop bounds.
inline constexpr std::chrono::milliseconds kUntilItsEnd = std::chrono::milliseconds::max();

struct ChildResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::vector<std::string> errLines;
  std::string outText;
};

// `onLine` sees each line of standard error as it arrives. A child still
// running after `limit` is killed, as a test failure.
ChildResult runChild(const std::string& program, const std::filesystem::path& workingDirectory,
                     const std::function<void(const std::string&)>& onLine = {},
                     std::chrono::milliseconds limit = kChildRunLimit);
// The same with arguments: argv[0] is the program.
ChildResult runChild(const std::vector<std::string>& argv,
                     const std::filesystem::path& workingDirectory,
                     const std::function<void(const std::string&)>& onLine = {},
                     std::chrono::milliseconds limit = kChildRunLimit);

// A program left running beside the test, its standard output and error
// going to one pipe.
struct BackgroundChild {
  int pid = -1;  // -1 once it has been waited for
  int out = -1;
  std::string program;
  std::string pending;  // read from the pipe, not yet a whole line
  int exitStatus = -1;  // once waited for: -1 when it did not exit normally
};

BackgroundChild startChild(const std::vector<std::string>& argv);
// The next line of its output, or empty at its end; also empty, as a test
// failure naming the program, when no whole line comes within `limit`.
std::string readLine(BackgroundChild& child, std::chrono::milliseconds limit = kChildOutputLimit);
// Reads its output until a line holds `text`, within `limit`; each line read
// is added to `seen` when given. The failure names the text awaited.
testing::AssertionResult awaitLine(BackgroundChild& child, std::string_view text,
                                   std::vector<std::string>* seen = nullptr,
                                   std::chrono::milliseconds limit = kChildOutputLimit);
// Waits for it to exit (once signalled), killing it past `limit` as a test
// failure; keeps its pipe open. Returns its exit status.
int awaitExit(BackgroundChild& child, std::chrono::milliseconds limit = kChildExitLimit);
// Ends it with SIGTERM, waits as awaitExit does and closes its pipe; returns
// its exit status (-1 when it did not exit normally).
int stopChild(BackgroundChild& child);

// The same waits for a child and descriptors of a test's own: whether `fd`
// has something to read (or its end) before `deadline`, and the exit status
// of `pid` within `limit`, killed past it as a test failure naming `what`.
bool readableBefore(int fd, std::chrono::steady_clock::time_point deadline);
int awaitExitStatus(pid_t pid, std::string_view what,
                    std::chrono::milliseconds limit = kChildExitLimit);

}  // namespace quotecheck
