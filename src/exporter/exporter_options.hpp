// quotecheck_exporter's command line.
#pragma once

#include "exporter/exporter_defaults.hpp"
#include "exporter/metrics_server.hpp"
#include "run/constants.hpp"

#include <chrono>
#include <string>

namespace quotecheck {

struct ExporterOptions {
  std::string host{kBackendHost};
  unsigned short port = kBackendPort;
  std::string tickRoot;  // the backend's root; empty: no tick-file metrics
  std::chrono::seconds tickFileInterval = kTickFileInterval;
  ListenAddress listen{std::string(kExporterListenHost), kExporterPort};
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
