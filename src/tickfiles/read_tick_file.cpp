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

std::string failure(const char* what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

// Reads the open file from where it stands to its end, piece by piece, into
// `stream`; the error in words, or an empty text. Once the text is known to
// be broken the rest is still read: a read error anywhere makes the file
// unreadable, however its text began.
std::string readPieces(int fd, const std::string& path, TickListStream& stream, char* buffer,
                       std::size_t pieceSize, Clock::time_point deadline, bool& cut) {
  for (;;) {
    if (deadline != Clock::time_point::max() && Clock::now() >= deadline) {
      cut = true;
      return "reading " + path + " was cut at the run's deadline";
    }
    ssize_t got = readSome(fd, buffer, pieceSize);
    if (got < 0) return failure("cannot read", path, errno);
    if (got == 0) return {};
    writeTickListPiece(stream, {buffer, static_cast<std::size_t>(got)});
  }
}

TickFileRead readOpenFile(int fd, const std::string& path, std::size_t pieceSize,
                          Clock::time_point deadline) {
  TickFileRead result;
  auto buffer = std::make_unique<char[]>(pieceSize);
  TickListStream stream;
  result.error = readPieces(fd, path, stream, buffer.get(), pieceSize, deadline, result.cut);
  if (!result.error.empty()) return result;
  result.ticks = finishTickList(stream);
  if (!tickListWorthRereading(stream)) return result;

  // Rare: a lone surrogate escape stopped the parser; read again with such
  // escapes read as U+FFFD.
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    result.error = failure("cannot read", path, errno);
    return result;
  }
  restartTickList(stream, true);
  result.error = readPieces(fd, path, stream, buffer.get(), pieceSize, deadline, result.cut);
  if (result.error.empty()) result.ticks = finishTickList(stream);
  return result;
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
    result.error = failure("cannot open", path, errno);
    return result;
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) {
    result.error = failure("cannot inspect", path, errno);
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.error = path + " is not a regular file";
    return result;
  }
  try {
    result = readOpenFile(file.fd, path, pieceSize, deadline);
    result.sizeBytes = static_cast<std::uint64_t>(info.st_size);
    return result;
  } catch (const std::bad_alloc&) {  // not even a piece's worth of memory left
    result.error = "cannot read " + path + ": out of memory";
    return result;
  }
}

}  // namespace quotecheck
