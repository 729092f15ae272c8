#include "web/config_watch.hpp"

#include "web/tls_context.hpp"

#include <sys/stat.h>

namespace quotecheck {

namespace {

WebSettingsLoad load(const std::string& path) {
  auto settings = std::make_shared<WebSettings>();
  if (path.empty()) return {settings, {}};
  WebConfigLoad config = loadWebConfigFile(path);
  if (!config.error.empty()) return {nullptr, config.error};
  settings->config = std::move(config.config);
  if (settings->config.tls) {
    TlsContextMake tls = makeTlsContext(*settings->config.tls, path);
    if (!tls.error.empty()) return {nullptr, tls.error};
    settings->tls = std::move(tls.context);
  }
  return {settings, {}};
}

FileStamp stampOf(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {};
  return {static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec,
          static_cast<long long>(info.st_size), static_cast<unsigned long long>(info.st_ino)};
}

std::vector<FileStamp> stampsOf(const std::vector<std::string>& files) {
  std::vector<FileStamp> stamps;
  for (const auto& file : files) stamps.push_back(stampOf(file));
  return stamps;
}

}  // namespace

WebSettingsLoad loadWebSettings(const std::string& path) {
  return load(path);
}

std::string startWebSettingsWatch(WebSettingsWatch& watch, const std::string& path) {
  watch.path = path;
  WebSettingsLoad first = load(path);
  if (!first.error.empty()) return first.error;
  watch.current = first.settings;
  watch.tls = first.settings->tls != nullptr;
  if (!path.empty()) {
    watch.files = webConfigFiles(path, first.settings->config);
    watch.stamps = stampsOf(watch.files);
  }
  return {};
}

std::shared_ptr<const WebSettings> currentWebSettings(WebSettingsWatch& watch) {
  if (watch.path.empty()) return watch.current;
  std::vector<FileStamp> stamps = stampsOf(watch.files);
  if (stamps == watch.stamps) return watch.current;
  WebSettingsLoad next = load(watch.path);
  auto settings = next.settings;
  if (next.error.empty() && (settings->tls != nullptr) != watch.tls)
    next.error =
        watch.path + ": tls_server_config: TLS cannot be turned on or off without a restart";
  if (!next.error.empty()) {
    auto refused = std::make_shared<WebSettings>();
    refused->error = next.error;
    settings = refused;
    if (watch.note) watch.note("web config not applied, requests refused: " + next.error);
  } else {
    watch.files = webConfigFiles(watch.path, settings->config);
    if (watch.note) watch.note("web config read again: " + watch.path);
  }
  watch.stamps = stampsOf(watch.files);
  watch.current = settings;
  return settings;
}

}  // namespace quotecheck
