#include "exporter/process_stats.hpp"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace quotecheck {

namespace {

std::string fileText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The boot time, from /proc/stat's "btime" line.
std::optional<double> bootTime() {
  std::istringstream in(fileText("/proc/stat"));
  std::string key;
  double value = 0;
  while (in >> key) {
    if (key == "btime" && in >> value) return value;
    in.ignore(1 << 20, '\n');
  }
  return std::nullopt;
}

void readStat(ProcessStats& stats) {
  const std::string text = fileText("/proc/self/stat");
  // The command name may hold spaces and parentheses: the fields after it
  // start after the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Field 3 (state) is the first here; utime and stime are 14 and 15,
  // starttime 22, vsize 23, rss 24.
  double utime = 0, stime = 0, start = 0, vsize = 0, rss = 0;
  for (int number = 3; number <= 24 && fields >> field; ++number) {
    if (number == 14) utime = std::stod(field);
    if (number == 15) stime = std::stod(field);
    if (number == 22) start = std::stod(field);
    if (number == 23) vsize = std::stod(field);
    if (number == 24) rss = std::stod(field);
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
