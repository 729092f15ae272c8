#include "base/exposition.hpp"

#include <charconv>
#include <cmath>

namespace quotecheck {

void appendNumber(std::string& out, double value) {
  if (std::isnan(value)) {
    out.append("NaN");
  } else if (std::isinf(value)) {
    out.append(value > 0 ? "+Inf" : "-Inf");
  } else {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out.append(text, end);
  }
}

void appendLabelValue(std::string& out, std::string_view value) {
  for (char c : value) {
    if (c == '\n') {
      out.append("\\n");
      continue;
    }
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
}

void Exposition::family(std::string_view name, std::string_view type, std::string_view help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void Exposition::sample(std::string_view name, double value, std::initializer_list<Label> labels) {
  sample(name, {}, value, labels);
}

void Exposition::sample(std::string_view name, std::string_view suffix, double value,
                        std::initializer_list<Label> labels) {
  out.append(name).append(suffix);
  const char* separator = "{";
  auto label = [&](const Label& l) {
    out.append(separator).append(l.name).append("=\"");
    appendLabelValue(out, l.value);
    out.append("\"");
    separator = ",";
  };
  for (const Label& l : common) label(l);
  for (const Label& l : labels) label(l);
  if (*separator == ',') out.append("}");
  out.append(" ");
  appendNumber(out, value);
  out.append("\n");
}

void Exposition::single(const MetricFamily& f, double value) {
  family(f);
  sample(f.name, value);
}

void appendBuildInfo(Exposition& w, std::string_view program, std::string_view version) {
  w.family(metric::kBuildInfo);
  w.sample(metric::kBuildInfo.name, 1, {{"program", program}, {"version", version}});
}

}  // namespace quotecheck
