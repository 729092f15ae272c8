// Reading the backend's tick file whole, without trusting what sits at the
// path: only a regular file is read (a FIFO or device must neither block nor
// flood the run), and never more than a size cap. The backend may rewrite the
// file while we read; whatever bytes we got are returned and the decoder
// decides what they are worth.
#pragma once

#include <cstddef>
#include <string>

namespace quotecheck {

// Far above any day of ticks; a bigger file is treated as unreadable.
inline constexpr std::size_t kTickFileSizeCap = std::size_t{256} << 20;

struct TickFileRead {
  std::string content;
  std::string error;  // empty when the file was read; else why not, in words
};

TickFileRead readTickFile(const std::string& path, std::size_t sizeCap = kTickFileSizeCap);

}  // namespace quotecheck
