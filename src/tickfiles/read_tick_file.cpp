#include "tickfiles/read_tick_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Reads the open file to its end, keeping at most `sizeCap` bytes.
TickFileRead readOpenFile(int fd, const std::string& path, std::size_t sizeHint,
                          std::size_t sizeCap) {
  TickFileRead result;
  // The size is only a hint: the file may shrink or grow while we read, so
  // read until end of file, never keeping more than the cap.
  std::string content(std::min(sizeHint + 1, sizeCap), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (filled == sizeCap) break;
      content.resize(std::min(std::max(content.size() * 2, std::size_t{4096}), sizeCap));
    }
    ssize_t got = readSome(fd, content.data() + filled, content.size() - filled);
    if (got < 0) {
      result.error = failure("cannot read", path, errno);
      return result;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled == sizeCap) {
    // Full to the cap: one more byte means the file outgrew it.
    char probe = 0;
    ssize_t got = readSome(fd, &probe, 1);
    if (got != 0) {
      result.error =
          got < 0 ? failure("cannot read", path, errno) : path + " is larger than the size cap";
      return result;
    }
  }
  content.resize(filled);
  result.content = std::move(content);
  return result;
}

}  // namespace

TickFileRead readTickFile(const std::string& path, std::size_t sizeCap) {
  TickFileRead result;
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
  if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > sizeCap) {
    result.error = path + " is larger than the size cap";
    return result;
  }

  try {
    return readOpenFile(file.fd, path, static_cast<std::size_t>(info.st_size), sizeCap);
  } catch (const std::bad_alloc&) {  // a large file on a machine short of memory
    result.error = "cannot read " + path + ": out of memory";
    return result;
  }
}

}  // namespace quotecheck
