#include "tick_store.hpp"

#include <boost/json/parse.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quotecheck::backend {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTempSuffix = ".tmp";

BackendError errnoError(std::string_view what, const fs::path& path) {
  std::error_code code(errno, std::generic_category());
  return {std::string(what) + " " + path.string() + ": " + code.message(), code};
}

BackendError writeWhole(const fs::path& path, std::string_view a, std::string_view b) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errnoError("cannot create", path);
  for (std::string_view part : {a, b}) {
    while (!part.empty()) {
      ssize_t n = ::write(fd, part.data(), part.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        BackendError error = errnoError("cannot write", path);
        ::close(fd);
        return error;
      }
      part.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  if (::close(fd) != 0) return errnoError("cannot write", path);
  return {};
}

// Takes over the day's existing file when it is a valid array: its text up to
// the closing bracket becomes the start of ours.
BackendError continueExisting(TickStore& store, const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::string text = std::move(content).str();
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
  store.directory = root / "data" / "ticks" / "XAUUSD";
  std::error_code ec;
  fs::create_directories(store.directory, ec);
  if (ec) return {"cannot create " + store.directory.string() + ": " + ec.message(), ec};
  for (const auto& entry : fs::directory_iterator(store.directory, ec)) {
    if (entry.path().filename().string().ends_with(kTempSuffix)) fs::remove(entry.path(), ec);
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
  fs::path temp = fs::path(path).concat(kTempSuffix);
  BackendError error = writeWhole(temp, store.text, "\n]\n");
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0)
    error = errnoError("cannot replace", path);
  if (error) {
    ::unlink(temp.c_str());  // no half file left behind
    return error;
  }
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
