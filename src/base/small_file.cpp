#include "base/small_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quotecheck {

SmallFileRead readSmallFile(const std::string& path, std::size_t limit) {
  SmallFileRead read;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    read.error = std::strerror(errno);
    return read;
  }
  char buffer[16384];
  for (ssize_t got; read.text.size() <= limit && (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      read.error = std::strerror(errno);
      ::close(fd);
      return read;
    }
    read.text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (read.text.size() > limit) read.text.resize(limit + 1);
  read.ok = true;
  return read;
}

}  // namespace quotecheck
