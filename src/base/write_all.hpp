// Writing all of a text to a descriptor, however many writes that takes.
#pragma once

#include <string_view>

namespace quotecheck {

// Retries after signals; false, with errno set, when a write fails.
bool writeAll(int fd, std::string_view data);

}  // namespace quotecheck
