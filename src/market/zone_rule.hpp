// A time zone's rule for the present and the future as a POSIX TZ string
// ("EST5EDT,M3.2.0,M11.1.0"), read from the host's zone database.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quotecheck {

enum class ZoneRuleFault {
  none,
  notAZoneName,  // not spelled as the database names zones
  missing,       // the database has no such file (or there is no database)
  notAZoneFile,  // a file without a rule: not TZif, or version 1
};

struct ZoneRuleRead {
  std::optional<std::string> rule;
  ZoneRuleFault fault = ZoneRuleFault::none;
  std::string error;  // names the zone and where it was looked for
};

// "UTC" needs no database. Any other name is a file under $TZDIR, or
// /usr/share/zoneinfo without it: a TZif file of version 2 or later, whose
// footer holds the rule (the past before the rule came in is never asked for).
ZoneRuleRead readZoneRule(const std::string& name);

// Spelled as the database names zones: letters, digits, '/', '_', '-', '+';
// no absolute path, no "..".
bool zoneNameShaped(std::string_view name);

}  // namespace quotecheck
