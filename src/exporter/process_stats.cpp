#include "exporter/process_stats.hpp"

#include "base/small_file.hpp"
#include "cli/command_line.hpp"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <string_view>

namespace quotecheck {

namespace {

// A /proc file whole: the kernel writes it, and its size is what it is.
std::string procText(const char* path) {
  return readSmallFile(path, kWholeFile).text;
}

// The next word of `text`, which is moved past it; empty at the end.
std::string_view nextWord(std::string_view& text) {
  std::size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  std::size_t end = start;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  const std::string_view word = text.substr(start, end - start);
  text.remove_prefix(end);
  return word;
}

// The boot time, from /proc/stat's "btime" line.
std::optional<double> bootTime() {
  const std::string text = procText("/proc/stat");
  std::string_view rest = text;
  for (std::string_view word; !(word = nextWord(rest)).empty();)
    if (word == "btime") return wholeNumber<double>(nextWord(rest));
  return std::nullopt;
}

void readStat(ProcessStats& stats) {
  const std::string text = procText("/proc/self/stat");
  // The command name may hold spaces and parentheses: the fields after it
  // start after the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return;
  std::string_view fields = std::string_view(text).substr(close + 1);
  // Field 3 (state) is the first here; utime and stime are 14 and 15,
  // starttime 22, vsize 23, rss 24.
  double utime = 0, stime = 0, start = 0, vsize = 0, rss = 0;
  for (int number = 3; number <= 24; ++number) {
    const std::string_view field = nextWord(fields);
    if (field.empty()) break;
    const double value = number >= 14 ? wholeNumber<double>(field).value_or(0) : 0;
    if (number == 14) utime = value;
    if (number == 15) stime = value;
    if (number == 22) start = value;
    if (number == 23) vsize = value;
    if (number == 24) rss = value;
  }
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
  if (ticks <= 0) return;
  stats.cpuSeconds = (utime + stime) / ticks;
  stats.virtualBytes = vsize;
  stats.residentBytes = rss * page;
  // The boot time never changes: /proc/stat is read once, not on every scrape.
  static const std::optional<double> boot = bootTime();
  if (boot) stats.startTime = *boot + start / ticks;
}

std::optional<double> openDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return std::nullopt;
  double count = 0;
  while (dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count - 1;  // the directory being read
}

}  // namespace

ProcessStats readProcessStats() {
  ProcessStats stats;
  readStat(stats);
  stats.openFds = openDescriptors();
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    stats.maxFds = static_cast<double>(limit.rlim_cur);
  return stats;
}

}  // namespace quotecheck
