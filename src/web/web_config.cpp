#include "web/web_config.hpp"

#include "base/small_file.hpp"

#include <yaml.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace quotecheck {

namespace {

// A failure at one key; the text never holds the value when it may be secret.
struct Fault {
  std::string key;
  std::string reason;
};

struct Document {
  yaml_document_t doc{};
  bool loaded = false;
  ~Document() {
    if (loaded) yaml_document_delete(&doc);
  }
};

std::string scalarText(const yaml_node_t* node) {
  return std::string(reinterpret_cast<const char*>(node->data.scalar.value),
                     node->data.scalar.length);
}

// An unquoted ~, null or nothing: the key as if it were absent.
bool isNull(const yaml_node_t* node) {
  if (node->type != YAML_SCALAR_NODE || node->data.scalar.style != YAML_PLAIN_SCALAR_STYLE)
    return false;
  const std::string text = scalarText(node);
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

struct Walker {
  yaml_document_t* doc;
  std::string directory;
  std::optional<Fault> fault;

  yaml_node_t* node(int index) { return yaml_document_get_node(doc, index); }

  bool fail(const std::string& key, std::string reason) {
    if (!fault) fault = Fault{key, std::move(reason)};
    return false;
  }

  // Calls `each(key, value)` for each entry of a mapping; keys must be
  // plain strings, each once.
  template <class Each>
  bool forEachEntry(yaml_node_t* map, const std::string& where, Each each) {
    if (map->type != YAML_MAPPING_NODE) return fail(where, "must be a mapping");
    std::vector<std::string> seen;
    for (auto* pair = map->data.mapping.pairs.start; pair < map->data.mapping.pairs.top; ++pair) {
      yaml_node_t* key = node(pair->key);
      if (!key || key->type != YAML_SCALAR_NODE) return fail(where, "a key must be a string");
      std::string name = scalarText(key);
      const std::string path = where.empty() ? name : where + "." + name;
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) return fail(path, "given twice");
      seen.push_back(name);
      if (!each(name, path, node(pair->value))) return false;
    }
    return true;
  }

  std::optional<std::string> string(yaml_node_t* value, const std::string& path) {
    if (value->type != YAML_SCALAR_NODE) {
      fail(path, "must be a string");
      return std::nullopt;
    }
    return scalarText(value);
  }

  std::optional<bool> boolean(yaml_node_t* value, const std::string& path) {
    if (value->type == YAML_SCALAR_NODE && value->data.scalar.style == YAML_PLAIN_SCALAR_STYLE) {
      const std::string text = scalarText(value);
      if (text == "true" || text == "True" || text == "TRUE") return true;
      if (text == "false" || text == "False" || text == "FALSE") return false;
    }
    fail(path, "must be true or false");
    return std::nullopt;
  }

  std::string resolve(const std::string& file) const {
    if (file.empty() || file.front() == '/' || directory.empty()) return file;
    return directory + "/" + file;
  }

  // The entry of `names` the string at `value` names; otherwise a failure
  // that shows the string between `refusal` and `hint`.
  template <class T, std::size_t N>
  bool oneOf(yaml_node_t* value, const std::string& path,
             const std::pair<std::string_view, T> (&names)[N], std::string_view refusal,
             std::string_view hint, T& out) {
    auto text = string(value, path);
    if (!text) return false;
    for (const auto& [name, named] : names)
      if (*text == name) {
        out = named;
        return true;
      }
    return fail(path, std::string(refusal) + " \"" + *text + "\"" + std::string(hint));
  }

  bool tlsVersion(yaml_node_t* value, const std::string& path, TlsVersion& out) {
    static constexpr std::pair<std::string_view, TlsVersion> kVersions[] = {
        {"TLS10", TlsVersion::tls10},
        {"TLS11", TlsVersion::tls11},
        {"TLS12", TlsVersion::tls12},
        {"TLS13", TlsVersion::tls13},
    };
    return oneOf(value, path, kVersions, "unknown TLS version", " (TLS10, TLS11, TLS12 or TLS13)",
                 out);
  }

  bool clientAuth(yaml_node_t* value, const std::string& path, ClientAuth& out) {
    static constexpr std::pair<std::string_view, ClientAuth> kPolicies[] = {
        {"NoClientCert", ClientAuth::noClientCert},
        {"RequestClientCert", ClientAuth::requestClientCert},
        {"RequireAnyClientCert", ClientAuth::requireAnyClientCert},
        {"VerifyClientCertIfGiven", ClientAuth::verifyClientCertIfGiven},
        {"RequireAndVerifyClientCert", ClientAuth::requireAndVerifyClientCert},
    };
    return oneOf(value, path, kPolicies, "invalid client_auth_type", "", out);
  }

  bool tls(yaml_node_t* map, const std::string& where, WebConfig& config) {
    TlsServerConfig tls;
    bool anything = false;
    bool ok = forEachEntry(
        map, where, [&](const std::string& key, const std::string& path, yaml_node_t* value) {
          if (isNull(value)) return true;
          anything = true;
          if (key == "cert_file" || key == "key_file" || key == "client_ca_file") {
            auto file = string(value, path);
            if (!file) return false;
            std::string& slot = key == "cert_file"  ? tls.certFile
                                : key == "key_file" ? tls.keyFile
                                                    : tls.clientCaFile;
            slot = resolve(*file);
            return true;
          }
          if (key == "client_auth_type") return clientAuth(value, path, tls.clientAuth);
          if (key == "min_version") return tlsVersion(value, path, tls.minVersion);
          if (key == "max_version") return tlsVersion(value, path, tls.maxVersion);
          if (key == "prefer_server_cipher_suites") {
            auto flag = boolean(value, path);
            if (flag) tls.preferServerCipherSuites = *flag;
            return flag.has_value();
          }
          if (key == "cert" || key == "key" || key == "client_ca" || key == "client_allowed_sans" ||
              key == "cipher_suites" || key == "curve_preferences")
            return fail(path, "not supported by quotecheck_exporter");
          return fail(path, "unknown key");
        });
    if (!ok) return false;
    if (!anything) return true;  // an empty section: plain HTTP
    if (tls.certFile.empty()) return fail(where + ".cert_file", "missing");
    if (tls.keyFile.empty()) return fail(where + ".key_file", "missing");
    if (!tls.clientCaFile.empty() && tls.clientAuth == ClientAuth::noClientCert)
      return fail(where + ".client_ca_file",
                  "client CAs have been configured without a client_auth_type");
    if (tls.minVersion > tls.maxVersion)
      return fail(where + ".min_version", "is above max_version");
    config.tls = tls;
    return true;
  }

  bool headers(yaml_node_t* map, const std::string& where, WebConfig& config) {
    return forEachEntry(
        map, where, [&](const std::string& key, const std::string& path, yaml_node_t* value) {
          static constexpr std::string_view kAllowed[] = {
              "Content-Security-Policy", "X-Frame-Options", "X-Content-Type-Options",
              "X-XSS-Protection", "Strict-Transport-Security"};
          if (std::find(std::begin(kAllowed), std::end(kAllowed), key) == std::end(kAllowed))
            return fail(path, "this HTTP header can not be configured");
          if (isNull(value)) return true;
          auto text = string(value, path);
          if (!text) return false;
          if (text->empty()) return true;  // blank: unset
          if (std::any_of(text->begin(), text->end(),
                          [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
            return fail(path, "holds a control character");
          std::string lower = *text;
          std::transform(lower.begin(), lower.end(), lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          if (key == "X-Frame-Options" && lower != "deny" && lower != "sameorigin")
            return fail(path, "must be deny or sameorigin");
          if (key == "X-Content-Type-Options" && lower != "nosniff")
            return fail(path, "must be nosniff");
          config.headers.emplace_back(key, *text);
          return true;
        });
  }

  bool http(yaml_node_t* map, const std::string& where, WebConfig& config) {
    return forEachEntry(map, where,
                        [&](const std::string& key, const std::string& path, yaml_node_t* value) {
                          if (isNull(value)) return true;
                          // HTTP/1.1 is all this server speaks, so either value serves the same.
                          if (key == "http2") return boolean(value, path).has_value();
                          if (key == "headers") return headers(value, path, config);
                          return fail(path, "unknown key");
                        });
  }

  bool users(yaml_node_t* map, const std::string& where, WebConfig& config) {
    return forEachEntry(
        map, where, [&](const std::string& user, const std::string& path, yaml_node_t* value) {
          // The path names the user, never the hash.
          if (value->type != YAML_SCALAR_NODE) return fail(path, "must be a bcrypt hash");
          std::string hash = scalarText(value);
          const bool bcrypt =
              hash.size() == 60 &&
              (hash.starts_with("$2a$") || hash.starts_with("$2b$") || hash.starts_with("$2y$"));
          if (!bcrypt)
            return fail(path, "is not a bcrypt hash ($2a$, $2b$ or $2y$, 60 characters)");
          config.basicAuthUsers.emplace(user, std::move(hash));
          return true;
        });
  }

  bool root(yaml_node_t* map, WebConfig& config) {
    return forEachEntry(map, "",
                        [&](const std::string& key, const std::string& path, yaml_node_t* value) {
                          if (isNull(value)) return true;
                          if (key == "tls_server_config") return tls(value, path, config);
                          if (key == "http_server_config") return http(value, path, config);
                          if (key == "basic_auth_users") return users(value, path, config);
                          if (key == "rate_limit")
                            return fail(path, "not supported by quotecheck_exporter");
                          return fail(path, "unknown key");
                        });
  }
};

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

WebConfigLoad parseWebConfig(std::string_view yaml, const std::string& directory,
                             const std::string& shown) {
  WebConfigLoad load;
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return {{}, shown + ": out of memory"};
  std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> owner(&parser, yaml_parser_delete);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(yaml.data()),
                               yaml.size());
  Document document;
  if (!yaml_parser_load(&parser, &document.doc)) {
    load.error = shown + ":" + std::to_string(parser.problem_mark.line + 1) +
                 ": not YAML: " + (parser.problem ? parser.problem : "unreadable");
    return load;
  }
  document.loaded = true;
  yaml_node_t* top = yaml_document_get_root_node(&document.doc);
  if (!top || isNull(top)) return load;  // an empty file: plain HTTP, no auth
  Walker walker{&document.doc, directory, std::nullopt};
  if (!walker.root(top, load.config)) {
    const Fault& fault = *walker.fault;
    load.error = shown + ": " + (fault.key.empty() ? "" : fault.key + ": ") + fault.reason;
    load.config = {};
  }
  return load;
}

WebConfigLoad loadWebConfigFile(const std::string& path) {
  const SmallFileRead file = readSmallFile(path, kWholeFile);
  if (!file.ok) return {{}, path + ": cannot be read"};
  return parseWebConfig(file.text, directoryOf(path), path);
}

std::vector<std::string> webConfigFiles(const std::string& path, const WebConfig& config) {
  std::vector<std::string> files{path};
  if (config.tls) {
    files.push_back(config.tls->certFile);
    files.push_back(config.tls->keyFile);
    if (!config.tls->clientCaFile.empty()) files.push_back(config.tls->clientCaFile);
  }
  return files;
}

}  // namespace quotecheck
