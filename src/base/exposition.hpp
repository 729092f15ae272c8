// Prometheus text exposition (format 0.0.4), the one writer of both the
// plugin's text file and the exporter's /metrics: one number format, one
// label escaping.
#pragma once

#include "base/metric_vocabulary.hpp"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace quotecheck {

inline constexpr std::string_view kExpositionContentType =
    "text/plain; version=0.0.4; charset=utf-8";

struct Label {
  std::string_view name;
  std::string_view value;  // escaped when written
};

// The shortest text that reads back as the same double; NaN, +Inf, -Inf.
void appendNumber(std::string& out, double value);

// A label value with backslash, double quote and line feed escaped.
void appendLabelValue(std::string& out, std::string_view value);

struct Exposition {
  std::string& out;
  std::span<const Label> common = {};  // written first on every sample

  // HELP and TYPE; the programs' families come from metric_vocabulary.hpp.
  void family(const MetricFamily& f) { family(f.name, f.type, f.help); }
  void family(std::string_view name, std::string_view type, std::string_view help);
  void sample(std::string_view name, double value, std::initializer_list<Label> labels = {});
  // `suffix` after the name: a histogram's _bucket, _sum and _count.
  void sample(std::string_view name, std::string_view suffix, double value,
              std::initializer_list<Label> labels);
  // A family of one sample without labels of its own.
  void single(const MetricFamily& f, double value);
};

// quotecheck_build_info{program,version} 1: the same family in every program.
void appendBuildInfo(Exposition& w, std::string_view program, std::string_view version);

}  // namespace quotecheck
