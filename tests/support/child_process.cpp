#include "support/child_process.hpp"

#include "base/format.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

extern char** environ;

namespace quotecheck {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(std::chrono::milliseconds limit) {
  return limit == kUntilItsEnd ? Clock::time_point::max() : Clock::now() + limit;
}

std::string seconds(std::chrono::milliseconds limit) {
  return formatText("%v s", std::chrono::duration<double>(limit).count());
}

// The poll(2) timeout until `deadline`: -1 for none, rounded up so that a
// wait never ends just before it.
int pollTimeout(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

int exitStatusOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string commandLine(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& arg : argv) text += (text.empty() ? "" : " ") + arg;
  return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

// The next whole line before `deadline` (or what is left at the end); sets
// `timedOut` when none came in time.
std::string readLineBefore(BackgroundChild& child, Clock::time_point deadline, bool& timedOut) {
  timedOut = false;
  for (;;) {
    if (const auto end = child.pending.find('\n'); end != std::string::npos) {
      std::string line = child.pending.substr(0, end);
      child.pending.erase(0, end + 1);
      return line;
    }
    if (!readableBefore(child.out, deadline)) {
      timedOut = true;
      return {};
    }
    char buffer[4096];
    const ssize_t n = ::read(child.out, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::exchange(child.pending, {});
    child.pending.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

bool readableBefore(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int n = ::poll(&ready, 1, pollTimeout(deadline));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the read that follows tells what is wrong
    if (n == 0 && Clock::now() >= deadline) return false;
  }
}

int awaitExitStatus(pid_t pid, std::string_view what, std::chrono::milliseconds limit) {
  const auto deadline = deadlineAfter(limit);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return exitStatusOf(status);
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(5ms);  // the poll's pace
  }
  ADD_FAILURE() << what << " did not exit within " << seconds(limit) << "; killed";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

ChildResult runChild(const std::string& program, const std::filesystem::path& workingDirectory,
                     const std::function<void(const std::string&)>& onLine,
                     std::chrono::milliseconds limit) {
  return runChild(std::vector<std::string>{program}, workingDirectory, onLine, limit);
}

ChildResult runChild(const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory,
                     const std::function<void(const std::string&)>& onLine,
                     std::chrono::milliseconds limit) {
  ChildResult result;
  const std::string& program = arguments.at(0);
  int err[2], out[2];
  if (::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  std::vector<char*> argv;
  for (auto& arg : arguments) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(err[1]);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(err[0]);
    ::close(out[0]);
    return result;
  }

  const auto deadline = deadlineAfter(limit);
  std::string pending;
  pollfd fds[2] = {{err[0], POLLIN, 0}, {out[0], POLLIN, 0}};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    const int ready = ::poll(fds, 2, pollTimeout(deadline));
    if (ready < 0) continue;
    if (ready == 0 && Clock::now() >= deadline) {
      ADD_FAILURE() << commandLine(arguments) << " did not end within " << seconds(limit)
                    << "; killed";
      ::kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      if (i == 1) {
        result.outText.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        result.errLines.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
        if (onLine) onLine(result.errLines.back());
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  if (!pending.empty()) result.errLines.push_back(pending);
  // Its output has ended: so, nearly always, has the program.
  result.exitStatus = awaitExitStatus(pid, commandLine(arguments));
  return result;
}

BackgroundChild startChild(const std::vector<std::string>& argv) {
  BackgroundChild child;
  child.program = commandLine(argv);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ) == 0) {
    child.pid = pid;
    child.out = out[0];
  } else {
    ::close(out[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  return child;
}

std::string readLine(BackgroundChild& child, std::chrono::milliseconds limit) {
  bool timedOut = false;
  std::string line = readLineBefore(child, deadlineAfter(limit), timedOut);
  if (timedOut)
    ADD_FAILURE() << child.program << ": no line of output within " << seconds(limit);
  return line;
}

testing::AssertionResult awaitLine(BackgroundChild& child, std::string_view text,
                                   std::vector<std::string>* seen,
                                   std::chrono::milliseconds limit) {
  const auto deadline = deadlineAfter(limit);
  std::string lines;
  for (;;) {
    bool timedOut = false;
    std::string line = readLineBefore(child, deadline, timedOut);
    if (timedOut || line.empty()) {
      return testing::AssertionFailure()
             << "no line holding \"" << text << "\" from " << child.program
             << (timedOut ? " within " + seconds(limit) : std::string(" before its output ended"))
             << "; it wrote:\n"
             << lines;
    }
    lines += line + "\n";
    const bool found = line.find(text) != std::string::npos;
    if (seen) seen->push_back(std::move(line));
    if (found) return testing::AssertionSuccess();
  }
}

int awaitExit(BackgroundChild& child, std::chrono::milliseconds limit) {
  if (child.pid < 0) return child.exitStatus;
  child.exitStatus = awaitExitStatus(child.pid, child.program, limit);
  child.pid = -1;
  return child.exitStatus;
}

int stopChild(BackgroundChild& child) {
  if (child.pid >= 0) ::kill(child.pid, SIGTERM);
  const int status = awaitExit(child);
  if (child.out >= 0) ::close(child.out);
  child.out = -1;
  return status;
}

}  // namespace quotecheck
