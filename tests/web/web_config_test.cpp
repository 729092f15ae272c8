// The web configuration file: what it accepts, and each refusal naming the
// file, the key and the reason, never a secret.
#include <gtest/gtest.h>

#include "web/basic_auth.hpp"
#include "web/web_config.hpp"

namespace quotecheck {
namespace {

// bcrypt of "s3cret", cost 4 (a test's cost).
constexpr const char* kHash = "$2b$04$ZuD1RmWxLNM3ZLgnnCPgG.8h2xlTWbHr4hks11azvNY/RAZkERKi.";

WebConfigLoad parse(const std::string& yaml) {
  return parseWebConfig(yaml, "/etc/q", "web.yml");
}

TEST(WebConfig, TheDocumentedKeysAreRead) {
  const WebConfigLoad load = parse(std::string(R"(
tls_server_config:
  cert_file: server.crt
  key_file: /keys/server.key
  client_auth_type: RequireAndVerifyClientCert
  client_ca_file: ca.crt
  min_version: TLS13
  max_version: TLS13
  prefer_server_cipher_suites: false
http_server_config:
  http2: false
  headers:
    X-Frame-Options: deny
    Strict-Transport-Security: max-age=31536000
    X-XSS-Protection: ""
basic_auth_users:
  alice: )") + kHash + "\n");
  ASSERT_EQ(load.error, "");
  ASSERT_TRUE(load.config.tls);
  const TlsServerConfig& tls = *load.config.tls;
  EXPECT_EQ(tls.certFile, "/etc/q/server.crt");  // beside the config file
  EXPECT_EQ(tls.keyFile, "/keys/server.key");
  EXPECT_EQ(tls.clientCaFile, "/etc/q/ca.crt");
  EXPECT_EQ(tls.clientAuth, ClientAuth::requireAndVerifyClientCert);
  EXPECT_EQ(tls.minVersion, TlsVersion::tls13);
  EXPECT_FALSE(tls.preferServerCipherSuites);
  EXPECT_EQ(load.config.basicAuthUsers.at("alice"), kHash);
  const std::vector<std::pair<std::string, std::string>> headers{
      {"X-Frame-Options", "deny"}, {"Strict-Transport-Security", "max-age=31536000"}};
  EXPECT_EQ(load.config.headers, headers);
}

TEST(WebConfig, DefaultsAndEmptyFiles) {
  const TlsServerConfig tls;
  EXPECT_EQ(tls.clientAuth, ClientAuth::noClientCert);
  EXPECT_EQ(tls.minVersion, TlsVersion::tls12);
  EXPECT_EQ(tls.maxVersion, TlsVersion::tls13);
  EXPECT_TRUE(tls.preferServerCipherSuites);
  for (const std::string yaml :
       {"", "# nothing\n", "tls_server_config:\n", "basic_auth_users:\n"}) {
    const WebConfigLoad load = parse(yaml);
    EXPECT_EQ(load.error, "") << yaml;
    EXPECT_FALSE(load.config.tls) << yaml;
    EXPECT_TRUE(load.config.basicAuthUsers.empty()) << yaml;
  }
}

struct Refusal {
  std::string yaml;
  std::string error;
};

TEST(WebConfig, ABadFileIsRefusedWithTheKeyAndTheReason) {
  const std::string cert = "tls_server_config:\n  cert_file: a.crt\n  key_file: a.key\n";
  const Refusal cases[] = {
      {"tls_server_config:\n  cert_file: a.crt\n", "web.yml: tls_server_config.key_file: missing"},
      {"tls_server_config:\n  key_file: a.key\n", "web.yml: tls_server_config.cert_file: missing"},
      {cert + "  min_version: TLS9\n",
       "web.yml: tls_server_config.min_version: unknown TLS version \"TLS9\" (TLS10, TLS11, TLS12 "
       "or TLS13)"},
      {cert + "  min_version: TLS13\n  max_version: TLS12\n",
       "web.yml: tls_server_config.min_version: is above max_version"},
      {cert + "  client_auth_type: RequireClientCert\n",
       "web.yml: tls_server_config.client_auth_type: invalid client_auth_type "
       "\"RequireClientCert\""},
      {cert + "  client_ca_file: ca.crt\n",
       "web.yml: tls_server_config.client_ca_file: client CAs have been configured without a "
       "client_auth_type"},
      {cert + "  cert_flie: b.crt\n", "web.yml: tls_server_config.cert_flie: unknown key"},
      {cert + "  cipher_suites: [TLS_AES_128_GCM_SHA256]\n",
       "web.yml: tls_server_config.cipher_suites: not supported by quotecheck_exporter"},
      {cert + "  prefer_server_cipher_suites: maybe\n",
       "web.yml: tls_server_config.prefer_server_cipher_suites: must be true or false"},
      {"tls_server_config: yes\n", "web.yml: tls_server_config: must be a mapping"},
      {"basic_auth_user:\n  alice: x\n", "web.yml: basic_auth_user: unknown key"},
      {"basic_auth_users:\n  alice: plain-password\n",
       "web.yml: basic_auth_users.alice: is not a bcrypt hash ($2a$, $2b$ or $2y$, 60 "
       "characters)"},
      {std::string("basic_auth_users:\n  alice: ") + kHash + "\n  alice: " + kHash + "\n",
       "web.yml: basic_auth_users.alice: given twice"},
      {"http_server_config:\n  headers:\n    X-Powered-By: me\n",
       "web.yml: http_server_config.headers.X-Powered-By: this HTTP header can not be configured"},
      {"http_server_config:\n  headers:\n    X-Frame-Options: allow\n",
       "web.yml: http_server_config.headers.X-Frame-Options: must be deny or sameorigin"},
      {"http_server_config:\n  http3: true\n", "web.yml: http_server_config.http3: unknown key"},
      {"rate_limit:\n  interval: 1s\n",
       "web.yml: rate_limit: not supported by quotecheck_exporter"},
      {"tls_server_config:\n  cert_file: [a\n",
       "web.yml:3: not YAML: did not find expected ',' or ']'"},
  };
  for (const Refusal& c : cases) {
    const WebConfigLoad load = parse(c.yaml);
    EXPECT_EQ(load.error, c.error) << c.yaml;
    EXPECT_FALSE(load.config.tls) << c.yaml;
  }
}

TEST(WebConfig, AHashOrPasswordNeverShowsInAnError) {
  const std::string hash = "$2y$10$" + std::string(50, 'Q');  // 57 characters: not bcrypt
  const WebConfigLoad load = parse("basic_auth_users:\n  bob: \"" + hash + "\"\n");
  EXPECT_NE(load.error, "");
  EXPECT_EQ(load.error.find("QQQQ"), std::string::npos) << load.error;
}

TEST(WebConfig, AMissingFileIsNamed) {
  EXPECT_EQ(loadWebConfigFile("/nonexistent/web.yml").error,
            "/nonexistent/web.yml: cannot be read");
}

// A directory opens but does not read: refused, never taken as an empty file
// (which would serve plain HTTP without authentication).
TEST(WebConfig, ADirectoryIsRefusedNotTakenAsEmpty) {
  EXPECT_EQ(loadWebConfigFile("/").error, "/: cannot be read");
}

TEST(BasicAuth, AuthorizationValuesAreDecoded) {
  auto alice = parseBasicAuthorization("Basic YWxpY2U6czNjcmV0");  // alice:s3cret
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->user, "alice");
  EXPECT_EQ(alice->password, "s3cret");
  auto colon = parseBasicAuthorization("basic YTpiOmM=");  // a:b:c
  ASSERT_TRUE(colon);
  EXPECT_EQ(colon->user, "a");
  EXPECT_EQ(colon->password, "b:c");
  auto empty = parseBasicAuthorization("BASIC YTo=");  // a:
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->password, "");
  for (std::string_view bad : {"", "Bearer YWxpY2U6czNjcmV0", "Basic", "Basic YWxpY2U",
                               "Basic YWxpY2U6czNjcmV0!", "Basic bm9jb2xvbg=="})
    EXPECT_FALSE(parseBasicAuthorization(bad)) << bad;
}

TEST(BasicAuth, BcryptDecidesOnceAndTheOutcomeIsKept) {
  const std::map<std::string, std::string> users{{"alice", kHash}};
  EXPECT_TRUE(bcryptMatches("s3cret", kHash));
  EXPECT_FALSE(bcryptMatches("s3creT", kHash));
  EXPECT_FALSE(bcryptMatches("s3cret", "$2b$04$notahash"));
  BasicAuthCache cache;
  struct Attempt {
    BasicCredentials credentials;
    bool ok;
  };
  const Attempt attempts[] = {
      {{"alice", "s3cret"}, true},
      {{"alice", "wrong"}, false},
      {{"mallory", "s3cret"}, false},  // not a user, whatever the password
  };
  for (const Attempt& a : attempts) {
    BasicAuthCheck first = lookUpBasicAuth(users, a.credentials, cache);
    EXPECT_FALSE(first.cached) << a.credentials.user;
    EXPECT_EQ(verifyBasicAuth(users, a.credentials, first.key, cache), a.ok) << a.credentials.user;
    BasicAuthCheck again = lookUpBasicAuth(users, a.credentials, cache);
    ASSERT_TRUE(again.cached) << a.credentials.user;
    EXPECT_EQ(*again.cached, a.ok) << a.credentials.user;
    // The key is a digest: no password in the cache.
    EXPECT_EQ(again.key.find(a.credentials.password), std::string::npos);
  }
  // A changed hash for the same user and password is decided afresh.
  const std::map<std::string, std::string> renewed{
      {"alice", "$2b$04$ZuD1RmWxLNM3ZLgnnCPgG.8h2xlTWbHr4hks11azvNY/RAZkERKiA"}};
  EXPECT_FALSE(lookUpBasicAuth(renewed, {"alice", "s3cret"}, cache).cached);
}

}  // namespace
}  // namespace quotecheck
