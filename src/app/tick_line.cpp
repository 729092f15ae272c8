#include "app/tick_line.hpp"

#include "base/format.hpp"
#include "base/utf8.hpp"

#include <charconv>
#include <cstring>

namespace quotecheck {

namespace {

// Provider names up to this many bytes take the quick way; real ones are a
// few letters.
constexpr std::size_t kQuickNameBytes = 64;

template <std::size_t N>
char* put(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

char* putMarker(char* out, std::optional<double> bidChange) {
  if (!bidChange) return out;
  if (*bidChange > 0.0) return quickFixed(put(out, "↑ +"), *bidChange, 2, 0);
  if (*bidChange < 0.0) return quickFixed(put(out, "↓ "), *bidChange, 2, 0);
  return put(out, "=");
}

// The whole line into `out` (room for 512 bytes), or null when some part
// needs the general formatter (the quick way saves about 200 ns a tick).
char* quickTickLine(char* out, const TickLine& line) {
  if (line.lp.size() > kQuickNameBytes || line.clock.size() > 32) return nullptr;
  out = put(out, "✅ [");
  char digits[24];
  char* digitsEnd = std::to_chars(digits, digits + sizeof digits, line.count).ptr;
  for (auto n = digitsEnd - digits; n < 3; ++n) *out++ = ' ';
  std::memcpy(out, digits, static_cast<std::size_t>(digitsEnd - digits));
  out += digitsEnd - digits;
  out = put(out, "] XAUUSD: Bid=");
  if (!(out = quickFixed(out, line.bid, 2, 8))) return nullptr;
  out = put(out, " Ask=");
  if (!(out = quickFixed(out, line.ask, 2, 8))) return nullptr;
  out = put(out, " Spread=");
  if (!(out = quickFixed(out, line.spread, 2, 5))) return nullptr;
  out = put(out, " ");
  if (!(out = putMarker(out, line.bidChange))) return nullptr;
  out = put(out, " | LP=");
  std::memcpy(out, line.lp.data(), line.lp.size());
  out += line.lp.size();
  for (auto n = codePointCount(line.lp); n < 10; ++n) *out++ = ' ';
  out = put(out, " | ");
  std::memcpy(out, line.clock.data(), line.clock.size());
  return out + line.clock.size();
}

}  // namespace

std::string changeMarker(std::optional<double> bidChange) {
  if (!bidChange) return {};
  if (*bidChange > 0.0) return formatText("↑ +%.2f", *bidChange);
  if (*bidChange < 0.0) return formatText("↓ %.2f", *bidChange);
  return "=";
}

void appendTickLine(std::string& out, const TickLine& line) {
  char quick[512];
  if (char* end = quickTickLine(quick, line)) {
    out.append(quick, static_cast<std::size_t>(end - quick));
    return;
  }
  out += formatText(kTickLineFormat, line.count, line.bid, line.ask, line.spread,
                    changeMarker(line.bidChange), line.lp, line.clock);
}

}  // namespace quotecheck
