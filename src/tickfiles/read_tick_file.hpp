// Reading the backend's tick file a piece at a time, without trusting what
// sits at the path: only a regular file is read (a FIFO or device must
// neither block nor flood the run). Only the count and the latest tick are
// kept, so a file of any size is read in the same small memory. The backend
// may rewrite the file while we read; whatever bytes we got are decoded.
#pragma once

#include "base/clock.hpp"
#include "json/tick_list_summary.hpp"
#include "tickfiles/tick_file_failure.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quotecheck {

// The size of the pieces the program reads and decodes the file in.
inline constexpr std::size_t kTickFilePiece = 64 * 1024;

struct TickFileRead {
  TickFileFailure failure = TickFileFailure::none;
  std::string error;            // the failure in words, naming the path; empty when read
  TickListSummary ticks;        // what the file holds, when it was read
  std::uint64_t sizeBytes = 0;  // the file's size when it was opened
};

// `pieceSize` is a parameter so that tests can put piece boundaries where
// they like; what is read does not depend on it. Reading gives up between
// two pieces once `deadline` has passed (failure `cut`).
TickFileRead readTickFile(const std::string& path, std::size_t pieceSize = kTickFilePiece,
                          Clock::time_point deadline = Clock::time_point::max());

}  // namespace quotecheck
