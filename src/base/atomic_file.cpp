#include "base/atomic_file.hpp"

#include "base/write_all.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace quotecheck {

namespace {

std::string failure(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::string replaceFileAtomically(const std::string& path,
                                  std::initializer_list<std::string_view> parts) {
  const std::filesystem::path target(path);
  if (target.filename().empty()) return "not a file path: " + path;
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".tmp.XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failure("cannot create a temp file beside", path);
  // mkostemp makes the file private; a collector running as another user
  // must be able to read it.
  bool ok = ::fchmod(fd, 0644) == 0;
  for (std::string_view part : parts) ok = ok && writeAll(fd, part);
  ok = ok && ::fsync(fd) == 0;
  std::string error = ok ? std::string() : failure("cannot write", temp);
  if (::close(fd) != 0 && error.empty()) error = failure("cannot write", temp);
  if (error.empty() && ::rename(temp.c_str(), path.c_str()) != 0)
    error = failure("cannot rename the temp file to", path);
  if (!error.empty()) ::unlink(temp.c_str());
  return error;
}

bool isAtomicTempFile(std::string_view fileName) {
  return fileName.starts_with(".") && fileName.find(".tmp.") != std::string_view::npos;
}

}  // namespace quotecheck
