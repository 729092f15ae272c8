// The demo backend program (quotecheck-backend) on a port of its own, for the
// life of a test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace quotecheck {

struct DemoBackend {
  BackgroundChild child;
  unsigned short port = 0;

  DemoBackend(const std::string& binary, const std::filesystem::path& root,
              std::vector<std::string> flags) {
    std::vector<std::string> argv = {binary,        "--port", "0", "--root",
                                     root.string(), "--rate", "20"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    child = startChild(argv);
    // "listening on 127.0.0.1:PORT, root ..."
    std::smatch match;
    std::string line = readLine(child);
    if (std::regex_search(line, match, std::regex(R"(127\.0\.0\.1:([0-9]+))")))
      port = static_cast<unsigned short>(std::stoi(match[1]));
    EXPECT_NE(port, 0) << line;
  }
  ~DemoBackend() { stopChild(child); }
  DemoBackend(const DemoBackend&) = delete;
  DemoBackend& operator=(const DemoBackend&) = delete;
};

}  // namespace quotecheck
