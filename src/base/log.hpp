// The console log: every line the program prints goes through here.
//
// An entry is "YYYY/MM/DD HH:MM:SS " (local time at the moment of writing)
// followed by its text and a line feed when the text has none. Entries are
// formatted whole and written whole under the logger's lock, so lines from
// the quote reader and the main flow never interleave.
#pragma once

#include "base/format.hpp"

#include <string>
#include <string_view>

namespace quotecheck {

// Writes one entry; without text, the prefix alone on its line. Entries
// still deferred are written first, in one write with it.
void logLine(std::string_view text = {});

// Writes one entry later: with the next entry that is not deferred, at the
// next flushLog, or once 1 MiB has gathered, whichever comes first. The
// entry takes the time of this moment. A reader that keeps up with a burst of
// ticks then pays one write per socket read instead of one per line; it
// flushes before each read of the socket, so before every wait.
void logDeferred(std::string_view text);

// Writes every entry still deferred.
void flushLog();

// Appends one whole entry (prefix, text, line feed) to `out`, for a writer
// that gathers its entries itself and hands them over with logEntries. The
// prefix text is made once per second of wall clock, per thread.
void appendLogEntry(std::string& out, std::string_view text);

// Writes entries made by appendLogEntry, in one write with any still
// deferred before them.
void logEntries(std::string_view entries);

// Formats into a per-thread buffer, so an entry costs no allocation.
void logFormattedArgs(std::string_view format, std::span<const FormatArg> args);

template <class... Args>
void logFormatted(std::string_view format, const Args&... args) {
  const FormatArg converted[] = {toFormatArg(args)..., FormatArg(std::int64_t{0})};
  logFormattedArgs(format, std::span(converted, sizeof...(Args)));
}

// Where entries go: standard error unless a test points the log elsewhere.
void setLogDescriptor(int fd);

}  // namespace quotecheck
