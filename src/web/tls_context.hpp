// A TLS server context made from the web configuration's tls_server_config:
// the certificate and its key, the versions, and which client certificates
// are asked for and taken.
#pragma once

#include "web/web_config.hpp"

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace quotecheck {

struct TlsContextMake {
  std::shared_ptr<boost::asio::ssl::context> context;  // none when refused
  std::string error;  // "SHOWN: tls_server_config.KEY: reason", never key material
};

// `shown` names the configuration file in errors.
TlsContextMake makeTlsContext(const TlsServerConfig& tls, const std::string& shown);

}  // namespace quotecheck
