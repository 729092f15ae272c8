// The web configuration file (--web.config.file): TLS, client certificates,
// basic auth and extra response headers, in the web configuration format
// Prometheus exporters share (YAML; unknown keys are errors).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quotecheck {

enum class ClientAuth {
  noClientCert,
  requestClientCert,
  requireAnyClientCert,
  verifyClientCertIfGiven,
  requireAndVerifyClientCert,
};

enum class TlsVersion { tls10, tls11, tls12, tls13 };

struct TlsServerConfig {
  std::string certFile;  // paths as resolved against the config file's directory
  std::string keyFile;
  std::string clientCaFile;  // empty: the system's trust store, where one is needed
  ClientAuth clientAuth = ClientAuth::noClientCert;
  TlsVersion minVersion = TlsVersion::tls12;
  TlsVersion maxVersion = TlsVersion::tls13;
  bool preferServerCipherSuites = true;
};

struct WebConfig {
  std::optional<TlsServerConfig> tls;                        // none: plain HTTP
  std::map<std::string, std::string> basicAuthUsers;         // user -> bcrypt hash; empty: no auth
  std::vector<std::pair<std::string, std::string>> headers;  // added to every answer
};

struct WebConfigLoad {
  WebConfig config;
  std::string error;  // "FILE: KEY: reason", never a secret; empty when loaded
};

// `directory` is where relative file names are looked up; `shown` names the
// source in errors.
WebConfigLoad parseWebConfig(std::string_view yaml, const std::string& directory,
                             const std::string& shown);

WebConfigLoad loadWebConfigFile(const std::string& path);

// The files whose change means the configuration must be read again.
std::vector<std::string> webConfigFiles(const std::string& path, const WebConfig& config);

}  // namespace quotecheck
