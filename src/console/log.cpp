#include "console/log.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace quotecheck {

namespace {

struct Logger {
  std::mutex lock;
  int fd = STDERR_FILENO;
  std::time_t prefixSecond = -1;
  char prefix[32] = {};
  std::size_t prefixLength = 0;
};

// Never destroyed: the quote reader may still write while the process exits.
Logger& logger() {
  static Logger* instance = [] {
    tzset();
    return new Logger;
  }();
  return *instance;
}

// The prefix only changes once a second, so it is rebuilt only then.
void refreshPrefix(Logger& log) {
  std::time_t now = std::time(nullptr);
  if (now == log.prefixSecond) return;
  std::tm local{};
  localtime_r(&now, &local);
  int n = std::snprintf(log.prefix, sizeof log.prefix, "%04d/%02d/%02d %02d:%02d:%02d ",
                        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
  log.prefixLength = n > 0 ? static_cast<std::size_t>(n) : 0;
  log.prefixSecond = now;
}

void writeAll(int fd, iovec* parts, int count) {
  while (count > 0) {
    ssize_t written = ::writev(fd, parts, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a broken console
    }
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
}

}  // namespace

void logLine(std::string_view text) {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  refreshPrefix(log);
  static char newline = '\n';
  iovec parts[3] = {
      {log.prefix, log.prefixLength}, {const_cast<char*>(text.data()), text.size()}, {&newline, 1}};
  bool endsWithNewline = !text.empty() && text.back() == '\n';
  writeAll(log.fd, parts, endsWithNewline ? 2 : 3);
}

void logFormattedArgs(std::string_view format, std::span<const FormatArg> args) {
  thread_local std::string buffer;
  buffer.clear();
  formatInto(buffer, format, args);
  logLine(buffer);
}

void logFatalText(std::string_view text) {
  logLine(text);
  ::_exit(1);
}

void setLogDescriptor(int fd) {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  log.fd = fd;
}

}  // namespace quotecheck
