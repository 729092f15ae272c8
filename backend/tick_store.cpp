#include "tick_store.hpp"

#include "base/atomic_file.hpp"
#include "base/small_file.hpp"
#include "tickfiles/tick_files.hpp"

#include <boost/json/parse.hpp>

#include <cctype>
#include <system_error>

namespace quotecheck::backend {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTempSuffix = ".tmp";

// Takes over the day's existing file when it is a valid array: its text up to
// the closing bracket becomes the start of ours.
BackendError continueExisting(TickStore& store, const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  // The whole file, however long the day: a cut one would be set aside.
  std::string text = readSmallFile(path.string(), kWholeFile).text;
  boost::system::error_code parseError;
  boost::json::value value = boost::json::parse(text, parseError);
  if (!parseError && value.is_array()) {
    std::size_t close = text.find_last_of(']');
    text.resize(close);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    store.count = value.as_array().size();
    store.text = store.count == 0 ? "[" : std::move(text);
    return {};
  }
  fs::rename(path, fs::path(path).concat(".invalid"), ec);
  if (ec) return {"cannot set aside " + path.string() + ": " + ec.message(), ec};
  return {};
}

}  // namespace

fs::path tickFilePath(const TickStore& store, const std::string& date) {
  return store.directory / (date + ".json");
}

BackendError openTickStore(TickStore& store, const fs::path& root) {
  store = TickStore{};
  store.directory = root / kTickDirectory;
  std::error_code ec;
  fs::create_directories(store.directory, ec);
  if (ec) return {"cannot create " + store.directory.string() + ": " + ec.message(), ec};
  for (const auto& entry : fs::directory_iterator(store.directory, ec)) {
    // Temp files a crash left: ours, and the older "<file>.tmp".
    const std::string name = entry.path().filename().string();
    if (isAtomicTempFile(name) || name.ends_with(kTempSuffix)) fs::remove(entry.path(), ec);
  }
  return {};
}

BackendError appendTick(TickStore& store, std::string_view tickJson, const std::string& date) {
  if (date != store.date) {
    if (BackendError error = flushTickStore(store)) return error;
    store.date = date;
    store.text = "[";
    store.count = 0;
    if (BackendError error = continueExisting(store, tickFilePath(store, date))) return error;
  }
  store.text += store.count == 0 ? "\n" : ",\n";
  store.text += tickJson;
  ++store.count;
  store.dirty = true;
  return {};
}

BackendError flushTickStore(TickStore& store) {
  if (!store.dirty) return {};
  fs::path path = tickFilePath(store, store.date);
  // No half file is ever seen, and none is left behind.
  if (std::string error = replaceFileAtomically(path.string(), {store.text, "\n]\n"});
      !error.empty())
    return {error, std::make_error_code(std::errc::io_error)};
  store.dirty = false;
  return {};
}

BackendError startEmptyDay(TickStore& store, const std::string& date) {
  if (BackendError error = flushTickStore(store)) return error;
  store.date = date;
  store.text = "[";
  store.count = 0;
  store.dirty = true;
  return flushTickStore(store);
}

}  // namespace quotecheck::backend
