// Points the console log at a temporary file for the life of a test.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.hpp"

namespace quotecheck {

struct LogCapture {
  std::FILE* file = std::tmpfile();
  LogCapture() { setLogDescriptor(fileno(file)); }
  ~LogCapture() {
    setLogDescriptor(STDERR_FILENO);
    std::fclose(file);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const {
    std::string all;
    char buffer[65536];
    for (off_t offset = 0;;) {
      ssize_t n = ::pread(fileno(file), buffer, sizeof buffer, offset);
      if (n <= 0) break;
      all.append(buffer, static_cast<std::size_t>(n));
      offset += n;
    }
    return all;
  }

  // Each line without its "YYYY/MM/DD HH:MM:SS " prefix; a line that
  // continues an entry (after an entry text starting with "\n") has none.
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (auto& line : lines()) result.push_back(hasPrefix(line) ? line.substr(20) : line);
    return result;
  }

  static bool hasPrefix(const std::string& line) {
    static const char shape[] = "dddd/dd/dd dd:dd:dd ";
    if (line.size() < 20) return false;
    for (std::size_t i = 0; i < 20; ++i) {
      bool digit = line[i] >= '0' && line[i] <= '9';
      if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
    }
    return true;
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
};

}  // namespace quotecheck
