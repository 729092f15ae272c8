// Why a tick file was not read, as a value taken from the error the system
// gave: a file that is not there (yet) is told apart from one we may not
// read, or something that is not a file at all.
#pragma once

#include <cerrno>

namespace quotecheck {

enum class TickFileFailure {
  none,            // it was read
  missing,         // nothing at the path
  permission,      // we may not open it, or not reach its directory
  notRegularFile,  // a directory, FIFO, device or socket
  cut,             // the run's deadline passed before the whole file was read
  other,           // any other error (an I/O error, a loop of links, no memory)
};

// The failure an errno of opening, inspecting or reading the file stands for.
inline TickFileFailure tickFileFailureOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:  // a part of the path is a file
      return TickFileFailure::missing;
    case EACCES:
    case EPERM:
      return TickFileFailure::permission;
    case EISDIR:
      return TickFileFailure::notRegularFile;
    default:
      return TickFileFailure::other;
  }
}

}  // namespace quotecheck
