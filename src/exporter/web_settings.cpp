/*
 * Loads the web config into WebSettings, building an OpenSSL server context when it has a TLS
 * section, and reloads it when the stat stamps of its files change. The same load path serves both
 * startup and reload. currentWebSettings compares the stamps on each call; a failed reload
 * installs settings that carry only the error, which the note reports as requests refused. An
 * empty path gives default settings and nothing to watch.
 */
#include "exporter/web_settings.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/stat.h>

namespace quotecheck {

namespace ssl = boost::asio::ssl;
using boost::system::error_code;

namespace {

int openSslVersion(TlsVersion version) {
  switch (version) {
    case TlsVersion::tls10:
      return TLS1_VERSION;
    case TlsVersion::tls11:
      return TLS1_1_VERSION;
    case TlsVersion::tls12:
      return TLS1_2_VERSION;
    case TlsVersion::tls13:
      return TLS1_3_VERSION;
  }
  // A value outside the switch falls back to TLS 1.2.
  return TLS1_2_VERSION;
}

// OpenSSL's reason, which names no key material.
std::string reason(const error_code& ec) {
  std::string text = ec.message();
  // Clears OpenSSL's per-thread error queue so the stale error cannot surface in a later call.
  ERR_clear_error();
  return text;
}

WebSettingsLoad makeTls(const std::string& shown, WebSettings& settings) {
  const TlsServerConfig& tls = *settings.config.tls;
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  SSL_CTX* native = context->native_handle();
  const std::string where = shown + ": tls_server_config.";
  error_code ec;
  context->use_certificate_chain_file(tls.certFile, ec);
  if (ec) return {nullptr, where + "cert_file: " + tls.certFile + ": " + reason(ec)};
  context->use_private_key_file(tls.keyFile, ssl::context::pem, ec);
  if (ec) return {nullptr, where + "key_file: " + tls.keyFile + ": " + reason(ec)};
  // Loading the two files succeeds even if they do not belong together; this check catches a key
  // that does not match the certificate.
  if (SSL_CTX_check_private_key(native) != 1) {
    ERR_clear_error();
    return {nullptr, where + "key_file: does not match cert_file"};
  }
  SSL_CTX_set_min_proto_version(native, openSslVersion(tls.minVersion));
  SSL_CTX_set_max_proto_version(native, openSslVersion(tls.maxVersion));
  if (tls.preferServerCipherSuites) SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_options(native, SSL_OP_NO_RENEGOTIATION);
  // With noClientCert, no verify mode is set and no client certificate is asked for.
  if (tls.clientAuth != ClientAuth::noClientCert) {
    if (!tls.clientCaFile.empty()) {
      context->load_verify_file(tls.clientCaFile, ec);
      if (ec) return {nullptr, where + "client_ca_file: " + tls.clientCaFile + ": " + reason(ec)};
      // Tells clients which authorities' certificates are taken.
      STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(tls.clientCaFile.c_str());
      // If the list cannot be built, no authority list is sent, but setup carries on because the
      // verify file has already loaded.
      if (names) SSL_CTX_set_client_CA_list(native, names);
      ERR_clear_error();
    } else {
      // Without a CA file, the default verify paths are used, and an error from loading them is
      // ignored.
      context->set_default_verify_paths(ec);
      ERR_clear_error();
    }
    const bool require = tls.clientAuth == ClientAuth::requireAnyClientCert ||
                         tls.clientAuth == ClientAuth::requireAndVerifyClientCert;
    const bool verify = tls.clientAuth == ClientAuth::verifyClientCertIfGiven ||
                        tls.clientAuth == ClientAuth::requireAndVerifyClientCert;
    // Peer verification is always requested here. `require` makes a missing certificate fail the
    // handshake, and `verify` selects OpenSSL's own check. For example, requireAnyClientCert
    // demands a certificate but accepts any.
    int mode = SSL_VERIFY_PEER;
    if (require) mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    // Requested but not verified: any certificate the client sends is taken.
    SSL_verify_cb takeAny = [](int, X509_STORE_CTX*) -> int { return 1; };
    SSL_CTX_set_verify(native, mode, verify ? nullptr : takeAny);
  }
  // The context is stored only after every step has succeeded; an earlier return leaves
  // settings.tls unset.
  settings.tls = std::move(context);
  return {};
}

WebSettingsLoad load(const std::string& path) {
  auto settings = std::make_shared<WebSettings>();
  // An empty path means default settings with no TLS, and no file is read.
  if (path.empty()) return {settings, {}};
  WebConfigLoad config = loadWebConfigFile(path);
  if (!config.error.empty()) return {nullptr, config.error};
  settings->config = std::move(config.config);
  if (settings->config.tls) {
    WebSettingsLoad tls = makeTls(path, *settings);
    if (!tls.error.empty()) return tls;
  }
  return {settings, {}};
}

FileStamp stampOf(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {};
  // A stamp combines the modification time in nanoseconds, the size and the inode, so a rewrite or
  // a replacement counts as a change. A failed stat gives the default stamp, so a file that
  // vanishes also counts as one.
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
  // Whether TLS is on is fixed here; a reload that would change it is refused.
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
  // Unchanged stamps return the same settings without reading anything.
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
    // The file list is refreshed only after a successful load; a failed load keeps the old list.
    watch.files = webConfigFiles(watch.path, settings->config);
    if (watch.note) watch.note("web config read again: " + watch.path);
  }
  // Stamps are taken again after success or failure, so a failed config is not reloaded on every
  // call, only after its files change again.
  watch.stamps = stampsOf(watch.files);
  watch.current = settings;
  return settings;
}

}  // namespace quotecheck
