#include "tickfiles/tick_root.hpp"

#include "tickfiles/tick_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quotecheck {

namespace {

// Why `path` is no directory we may look into; none when it is one.
TickFileFailure directoryFailure(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return tickFileFailureOf(errno);
  if (!S_ISDIR(info.st_mode)) return TickFileFailure::notRegularFile;
  // Entering it is what reading a file inside takes.
  if (::access(path.c_str(), X_OK) != 0) return tickFileFailureOf(errno);
  return TickFileFailure::none;
}

}  // namespace

TickRootLook lookAtTickRoot(std::string_view root) {
  TickRootLook look;
  look.path = std::string(root);
  look.failure = directoryFailure(look.path);
  if (look.failure != TickFileFailure::none) return look;
  look.part = TickRootPart::tickDirectory;
  look.path = tickDirectory(root);
  look.failure = directoryFailure(look.path);
  return look;
}

}  // namespace quotecheck
