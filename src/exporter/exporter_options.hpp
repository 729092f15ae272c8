// quotecheck_exporter's command line.
#pragma once

#include "exporter/metrics_server.hpp"

#include <chrono>
#include <string>

namespace quotecheck {

// Next to the backend's 7999, and outside 9100-9999, the range Prometheus's
// list of default exporter ports hands out (and has used up).
inline constexpr unsigned short kExporterPort = 7990;

struct ExporterOptions {
  std::string host = "localhost";
  unsigned short port = 7999;
  std::string tickRoot;  // the backend's root; empty: no tick-file metrics
  std::chrono::seconds tickFileInterval{30};
  ListenAddress listen{"127.0.0.1", kExporterPort};
  std::string telemetryPath{kDefaultTelemetryPath};
  std::string webConfigFile;  // empty: plain HTTP, no authentication
};

enum class ExporterAction { run, help, version, usageError };

struct ExporterOptionsParse {
  ExporterOptions options;
  ExporterAction action = ExporterAction::run;
  std::string error;  // with usageError
};

ExporterOptionsParse parseExporterOptions(int argc, const char* const* argv);

extern const char* const kExporterUsage;
extern const char* const kExporterHelp;

}  // namespace quotecheck
