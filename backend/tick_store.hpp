// The daily tick files: every published XAUUSD tick goes into
// <root>/data/ticks/XAUUSD/YYYY-MM-DD.json (local date), a JSON array, oldest
// first. The array is kept in memory and the whole file rewritten through a
// temporary file and a rename, so a reader never meets half a file.
#pragma once

#include "base/clock_time.hpp"

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "backend_error.hpp"

namespace quotecheck::backend {

struct TickStore {
  std::filesystem::path directory;  // <root>/data/ticks/XAUUSD
  std::string date;                 // the day whose file `text` holds; empty before the first tick
  std::string text;                 // that file's array without its closing bracket
  std::size_t count = 0;            // elements in the array
  bool dirty = false;               // `text` holds ticks the file does not have yet
};

// The daily file's name is the local date, by the checker's own helper.
using quotecheck::localDate;

// Creates the directory and removes temporary files left by a crash.
BackendError openTickStore(TickStore& store, const std::filesystem::path& root);

// Adds one tick (its JSON object) to the file of `date`. On a new date the
// store moves to that day's file, continuing it when it already holds a valid
// array; a file that does not is set aside as <date>.json.invalid.
BackendError appendTick(TickStore& store, std::string_view tickJson, const std::string& date);

// Rewrites the file when ticks were added since the last write.
BackendError flushTickStore(TickStore& store);

// Writes the file of `date` as an empty array, replacing what it held.
BackendError startEmptyDay(TickStore& store, const std::string& date);

std::filesystem::path tickFilePath(const TickStore& store, const std::string& date);

}  // namespace quotecheck::backend
