#include "web/tls_context.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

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
  return TLS1_2_VERSION;
}

// OpenSSL's reason, which names no key material.
std::string reason(const error_code& ec) {
  std::string text = ec.message();
  ERR_clear_error();
  return text;
}

}  // namespace

TlsContextMake makeTlsContext(const TlsServerConfig& tls, const std::string& shown) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  SSL_CTX* native = context->native_handle();
  const std::string where = shown + ": tls_server_config.";
  error_code ec;
  context->use_certificate_chain_file(tls.certFile, ec);
  if (ec) return {nullptr, where + "cert_file: " + tls.certFile + ": " + reason(ec)};
  context->use_private_key_file(tls.keyFile, ssl::context::pem, ec);
  if (ec) return {nullptr, where + "key_file: " + tls.keyFile + ": " + reason(ec)};
  if (SSL_CTX_check_private_key(native) != 1) {
    ERR_clear_error();
    return {nullptr, where + "key_file: does not match cert_file"};
  }
  SSL_CTX_set_min_proto_version(native, openSslVersion(tls.minVersion));
  SSL_CTX_set_max_proto_version(native, openSslVersion(tls.maxVersion));
  if (tls.preferServerCipherSuites) SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_options(native, SSL_OP_NO_RENEGOTIATION);
  if (tls.clientAuth != ClientAuth::noClientCert) {
    if (!tls.clientCaFile.empty()) {
      context->load_verify_file(tls.clientCaFile, ec);
      if (ec) return {nullptr, where + "client_ca_file: " + tls.clientCaFile + ": " + reason(ec)};
      // Tells clients which authorities' certificates are taken.
      STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(tls.clientCaFile.c_str());
      if (names) SSL_CTX_set_client_CA_list(native, names);
      ERR_clear_error();
    } else {
      context->set_default_verify_paths(ec);
      ERR_clear_error();
    }
    const bool require = tls.clientAuth == ClientAuth::requireAnyClientCert ||
                         tls.clientAuth == ClientAuth::requireAndVerifyClientCert;
    const bool verify = tls.clientAuth == ClientAuth::verifyClientCertIfGiven ||
                        tls.clientAuth == ClientAuth::requireAndVerifyClientCert;
    int mode = SSL_VERIFY_PEER;
    if (require) mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    // Requested but not verified: any certificate the client sends is taken.
    SSL_verify_cb takeAny = [](int, X509_STORE_CTX*) -> int { return 1; };
    SSL_CTX_set_verify(native, mode, verify ? nullptr : takeAny);
  }
  return {std::move(context), {}};
}

}  // namespace quotecheck
