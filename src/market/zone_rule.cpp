#include "market/zone_rule.hpp"

#include "base/small_file.hpp"

#include <cctype>
#include <cstdlib>

namespace quotecheck {

bool zoneNameShaped(std::string_view name) {
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' ||
          c == '+'))
      return false;
  return !name.empty() && name.front() != '/' && name.find("..") == std::string_view::npos;
}

ZoneRuleRead readZoneRule(const std::string& name) {
  if (name == "UTC") return {"UTC0", ZoneRuleFault::none, ""};
  if (!zoneNameShaped(name))
    return {std::nullopt, ZoneRuleFault::notAZoneName, "time zone " + name + " is not a zone name"};
  const char* tzdir = std::getenv("TZDIR");
  const std::string directory = tzdir && *tzdir ? tzdir : "/usr/share/zoneinfo";
  const std::string path = directory + "/" + name;
  // Zone files are a few kB; a bound keeps a wrong path from being read whole.
  const SmallFileRead file = readSmallFile(path, 1 << 20);
  if (!file.ok)
    return {std::nullopt, ZoneRuleFault::missing,
            "time zone " + name + " not found: no " + path + " (install tzdata, or set TZDIR)"};
  const std::string& data = file.text;
  const bool tzif = data.size() > 44 && data.compare(0, 4, "TZif") == 0 && data[4] >= '2';
  // Version 2 and later end with "\n<POSIX TZ rule>\n".
  const std::size_t last = data.size() - 1;
  const std::size_t start = tzif && data[last] == '\n' ? data.rfind('\n', last - 1) : data.npos;
  if (start == data.npos || start + 1 >= last)
    return {std::nullopt, ZoneRuleFault::notAZoneFile,
            "time zone " + name + ": " + path +
                " is not a zone file with a rule (TZif version 2 or later)"};
  return {data.substr(start + 1, last - start - 1), ZoneRuleFault::none, ""};
}

}  // namespace quotecheck
