// A small file read whole with plain reads, which keep the iostreams out of
// the static programs.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace quotecheck {

struct SmallFileRead {
  bool ok = false;
  std::string text;   // up to the limit plus one byte: longer means too large
  std::string error;  // strerror's text when the file cannot be read
};

// No limit: for a file whose every byte counts, however long.
inline constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();

SmallFileRead readSmallFile(const std::string& path, std::size_t limit);

}  // namespace quotecheck
