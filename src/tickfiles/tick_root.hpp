// Whether the way from the backend's root to its tick directory is open:
// a wrong root (not there, not a directory, no tick directory below it, not
// ours to enter) told apart from a good root whose file for the day is not
// there yet.
#pragma once

#include "tickfiles/tick_file_failure.hpp"

#include <string>
#include <string_view>

namespace quotecheck {

// Where the way ended.
enum class TickRootPart {
  root,           // the backend's root itself
  tickDirectory,  // <root>/data/ticks/XAUUSD
};

struct TickRootLook {
  // none: both are directories we may look into. missing, permission or
  // other, by the errno of looking; notRegularFile: there, but not a
  // directory.
  TickFileFailure failure = TickFileFailure::none;
  TickRootPart part = TickRootPart::root;
  std::string path;  // of the part where the way ended
};

TickRootLook lookAtTickRoot(std::string_view root);

}  // namespace quotecheck
