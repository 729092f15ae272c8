// The web configuration as the server uses it: the parsed file with its TLS
// context made, read again whenever the file or a file it names changes.
#pragma once

#include "web/basic_auth.hpp"
#include "web/web_config.hpp"

#include <boost/asio/ssl/context.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quotecheck {

struct WebSettings {
  WebConfig config;
  std::shared_ptr<boost::asio::ssl::context> tls;  // none: plain HTTP
  // Set when a changed file no longer loads: every request is then refused,
  // as the server cannot know what the operator meant.
  std::string error;
};

struct WebSettingsLoad {
  std::shared_ptr<const WebSettings> settings;
  std::string error;  // "FILE: KEY: reason"
};

// The file read and its TLS context made; an empty path: plain HTTP, no auth.
WebSettingsLoad loadWebSettings(const std::string& path);

struct FileStamp {
  long long modified = 0;  // nanoseconds
  long long size = -1;
  unsigned long long inode = 0;
  bool operator==(const FileStamp&) const = default;
};

struct WebSettingsWatch {
  std::string path;  // empty: no web configuration
  bool tls = false;  // fixed at start, as the listener is
  std::vector<std::string> files;
  std::vector<FileStamp> stamps;
  std::shared_ptr<const WebSettings> current;
  BasicAuthCache authCache;
  std::function<void(std::string_view)> note;  // a reload and its outcome
};

// Reads the file at start; the error refuses the start.
std::string startWebSettingsWatch(WebSettingsWatch& watch, const std::string& path);

// The settings for a new connection: the files are looked at (a stat each)
// and read again when one changed.
std::shared_ptr<const WebSettings> currentWebSettings(WebSettingsWatch& watch);

}  // namespace quotecheck
