#include "console/log.hpp"

#include "console/write_all.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace quotecheck {

namespace {

// Deferred entries are written once this much has gathered, at the latest
// (burst writes, with the quick prices: 954 -> 593 ns a tick).
constexpr std::size_t kPendingLimit = 64 * 1024;

struct Logger {
  std::mutex lock;
  int fd = STDERR_FILENO;
  std::time_t prefixSecond = -1;
  char prefix[32] = {};
  std::size_t prefixLength = 0;
  std::string pending;  // whole entries, in order, not yet written
};

// Never destroyed: a line written late in the exit (from another static's
// destructor, say) still finds it, and freeing it then would buy nothing.
Logger& logger() {
  static Logger* instance = [] {
    tzset();
    auto* log = new Logger;
    log->pending.reserve(kPendingLimit + 4096);
    return log;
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

void appendEntry(Logger& log, std::string_view text) {
  refreshPrefix(log);
  log.pending.append(log.prefix, log.prefixLength);
  log.pending.append(text);
  if (text.empty() || text.back() != '\n') log.pending.push_back('\n');
}

// Writes everything pending, in as few writes as the descriptor allows. A
// broken console is not reported: there is nowhere left to report it.
void writePending(Logger& log) {
  writeAll(log.fd, log.pending);
  log.pending.clear();
}

}  // namespace

void logLine(std::string_view text) {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  appendEntry(log, text);
  writePending(log);
}

void logDeferred(std::string_view text) {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  appendEntry(log, text);
  if (log.pending.size() >= kPendingLimit) writePending(log);
}

void flushLog() {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  if (!log.pending.empty()) writePending(log);
}

void logFormattedArgs(std::string_view format, std::span<const FormatArg> args) {
  thread_local std::string buffer;
  buffer.clear();
  formatInto(buffer, format, args);
  logLine(buffer);
}

void setLogDescriptor(int fd) {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  if (!log.pending.empty()) writePending(log);
  log.fd = fd;
}

}  // namespace quotecheck
