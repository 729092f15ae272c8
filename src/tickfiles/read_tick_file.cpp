#include "tickfiles/read_tick_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace quotecheck {

namespace {

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to `length` bytes, retrying after signals; -1 on error.
ssize_t readSome(int fd, char* data, std::size_t length) {
  for (;;) {
    ssize_t got = ::read(fd, data, length);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// A failure of the system's, by its errno, with its words.
void fail(TickFileRead& result, const char* what, const std::string& path, int error) {
  result.failure = tickFileFailureOf(error);
  result.error = std::string(what) + " " + path + ": " + std::strerror(error);
}

// Reads the open file from where it stands to its end, piece by piece, into
// `stream`. Once the text is known to be broken the rest is still read: a
// read error anywhere makes the file unreadable, however its text began.
void readPieces(int fd, const std::string& path, TickListStream& stream, std::size_t pieceSize,
                Clock::time_point deadline, TickFileRead& result) {
  auto buffer = std::make_unique<char[]>(pieceSize);
  for (;;) {
    if (deadline != Clock::time_point::max() && Clock::now() >= deadline) {
      result.failure = TickFileFailure::cut;
      result.error = "reading " + path + " was cut at the run's deadline";
      return;
    }
    ssize_t got = readSome(fd, buffer.get(), pieceSize);
    if (got < 0) return fail(result, "cannot read", path, errno);
    if (got == 0) return;
    writeTickListPiece(stream, {buffer.get(), static_cast<std::size_t>(got)});
  }
}

}  // namespace

TickFileRead readTickFile(const std::string& path, std::size_t pieceSize,
                          Clock::time_point deadline) {
  TickFileRead result;
  if (pieceSize == 0) pieceSize = 1;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a
  // FIFO; it changes nothing for a regular file.
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    fail(result, "cannot open", path, errno);
    return result;
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) {
    fail(result, "cannot inspect", path, errno);
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.failure = TickFileFailure::notRegularFile;
    result.error = path + " is not a regular file";
    return result;
  }
  try {
    LastTickSink ticks;
    TickListStream stream(ticks);
    result.sizeBytes = static_cast<std::uint64_t>(info.st_size);
    readPieces(file.fd, path, stream, pieceSize, deadline, result);
    if (result.failure == TickFileFailure::none)
      result.ticks = tickListSummary(ticks, finishTickList(stream));
    return result;
  } catch (const std::bad_alloc&) {  // not even a piece's worth of memory left
    result = TickFileRead{};
    result.failure = TickFileFailure::other;
    result.error = "cannot read " + path + ": out of memory";
    return result;
  }
}

}  // namespace quotecheck
