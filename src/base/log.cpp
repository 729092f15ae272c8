#include "base/log.hpp"

#include "base/write_all.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace quotecheck {

namespace {

// Deferred entries are written at the latest once this much has gathered: a
// reader lets its lines out once per socket read (64 KiB of frames, some
// 70 KiB of tick lines), so this only bounds the memory a feed of tiny
// messages with long lines could take.
constexpr std::size_t kPendingLimit = 1024 * 1024;

// The time prefix of the current second, rebuilt only when the second
// changes.
struct PrefixText {
  std::time_t second = -1;
  char text[32] = {};
  std::size_t length = 0;
};

struct Logger {
  std::mutex lock;
  int fd = STDERR_FILENO;
  PrefixText prefix;
  std::string pending;  // whole entries, in order, not yet written
};

// Never destroyed: a line written late in the exit (from another static's
// destructor, say) still finds it, and freeing it then would buy nothing.
Logger& logger() {
  static Logger* instance = [] {
    tzset();
    auto* log = new Logger;
    log->pending.reserve(128 * 1024);
    return log;
  }();
  return *instance;
}

std::string_view currentPrefix(PrefixText& prefix) {
  std::time_t now = std::time(nullptr);
  if (now != prefix.second) {
    std::tm local{};
    localtime_r(&now, &local);
    int n = std::snprintf(prefix.text, sizeof prefix.text, "%04d/%02d/%02d %02d:%02d:%02d ",
                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec);
    prefix.length = n > 0 ? static_cast<std::size_t>(n) : 0;
    prefix.second = now;
  }
  return {prefix.text, prefix.length};
}

void appendEntryTo(std::string& out, PrefixText& prefix, std::string_view text) {
  out.append(currentPrefix(prefix));
  out.append(text);
  if (text.empty() || text.back() != '\n') out.push_back('\n');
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
  appendEntryTo(log.pending, log.prefix, text);
  writePending(log);
}

void logDeferred(std::string_view text) {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  appendEntryTo(log.pending, log.prefix, text);
  if (log.pending.size() >= kPendingLimit) writePending(log);
}

void flushLog() {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  if (!log.pending.empty()) writePending(log);
}

void appendLogEntry(std::string& out, std::string_view text) {
  logger();  // the time zone is read first
  thread_local PrefixText prefix;
  appendEntryTo(out, prefix, text);
}

void logEntries(std::string_view entries) {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  if (log.pending.empty()) {
    writeAll(log.fd, entries);
    return;
  }
  log.pending.append(entries);
  writePending(log);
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
